/*
 * Lists the countries of CountriesModel and turns clicks, typing and menu choices into calls on
 * it. Typing and filtering first change the model's state and then call updateContent, while a
 * sort choice goes through selectSort. Changes of the model's content, order, ping setting,
 * loading flag or searching flag end in refreshTable, which sorts a local list and hands it to the
 * table. A row's arrow gives the country's cities to the enclosing ExploreTabViewController and
 * opens its cities tab.
 */
#include "app/locations/screens/CountriesViewController.h"

#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/screens/Images.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/locations/CountriesModel.h"
#include "app/locations/LocationAlerts.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/locations/screens/LocationTable.h"
#include "app/locations/screens/LocationToolbar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString localized(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

// The tag is stored as qlonglong because the handlers read it back with toLongLong.
QAction* menuItem(QMenu& menu, const char* key, std::int64_t tag) {
    QAction* item = menu.addAction(localized(key));
    item->setData(QVariant::fromValue<qlonglong>(tag));
    return item;
}

} // namespace

CountriesViewController::CountriesViewController(LocationScreenServices services, QWidget* parent)
    : QWidget(parent),
      model(std::make_shared<CountriesModel>(services.zeph, services.zephBPC, services.preference,
                                             services.eventTracker, services.environment)) {
    setObjectName(QStringLiteral("countriesViewController"));
    toolbar_ = new LocationToolbar(true, this);
    table_ = new LocationTable(this);
    table_->zephBPC = services.zephBPC;
    requestButton_ = new MoButton(this);
    requestButton_->setObjectName(QStringLiteral("requestLocationButton"));
    requestButton_->setFlat(true);
    requestButton_->setPointingHandCursor(true);
    requestButton_->setTitle(localized("locations.request.location"));
    // A link, known by its underline and not by its colour alone.
    QFont linkFont = requestButton_->font();
    linkFont.setUnderline(true);
    requestButton_->setFont(linkFont);
    auto linkColor = [this] {
        requestButton_->setTitleColor(ThemeColors::color(themeColorName::Link));
    };
    linkColor();
    // The title colour is a value taken from the theme at the time of the call, so it is set once
    // above and again whenever the appearance changes.
    QtAppearanceProvider::onChange(requestButton_, linkColor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(toolbar_);
    layout->addWidget(table_, 1);
    layout->addWidget(requestButton_, 0, Qt::AlignHCenter);

    connect(toolbar_->searchField(), &QLineEdit::textChanged, this,
            &CountriesViewController::controlTextDidChange);
    connect(toolbar_->sortButton(), &QAbstractButton::clicked, this,
            [this] { LocationToolbar::popUp(makeSortMenu(), *toolbar_->sortButton()); });
    connect(toolbar_->filterButton(), &QAbstractButton::clicked, this,
            [this] { LocationToolbar::popUp(makeFilterMenu(), *toolbar_->filterButton()); });
    connect(requestButton_, &QAbstractButton::clicked, this,
            &CountriesViewController::requestLocationClicked);
    table_->onRowChosen = [this](int row) { rowChosen(row); };
    table_->onArrowClicked = [this](int row) { cityButtonClicked(row); };

    model->delegate = this;
    model->registerObservers();
    // One callback serves all five observables, and each change rebuilds the whole list. A single
    // action may therefore refresh the table more than once.
    auto refresh = [this](const auto&) { refreshTable(); };
    observations_.push_back(model->content.observe(refresh));
    observations_.push_back(model->sortDescriptors.observe(refresh));
    observations_.push_back(model->enablePing.observe(refresh));
    observations_.push_back(model->fetching.observe(refresh));
    observations_.push_back(model->searching.observe(refresh));
    refreshTable();
}

CountriesViewController::~CountriesViewController() {
    // The model is shared and may live on after the view, so it must not keep a pointer to it.
    model->delegate = nullptr;
}

void CountriesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toolbar_->clearSearch();
    model->refreshSortDescriptors();
    // The search field signals only a change of text, so clearing an already empty field does not
    // reach controlTextDidChange; the model's search state is therefore reset here too.
    model->searching.set(false);
    model->searchingValue.set("");
    // A load already running is left to finish, and its end refreshes the table through the
    // fetching observer.
    if (!model->fetching.get())
        model->loadCountries();
}

// updateContent takes no arguments, so the flag and the text must be in the model before it is
// called. Typing "fr" sets true and "fr"; emptying the field sets false and an empty text.
void CountriesViewController::controlTextDidChange(const QString& text) {
    model->searching.set(!text.isEmpty());
    searching.set(model->searching.get());
    model->searchingValue.set(text.toStdString());
    model->updateContent();
}

QMenu* CountriesViewController::makeSortMenu() {
    std::vector<LocationToolbar::SortChoice> choices = {
        {"sort.by.alphabat", 0, model->nameSortDescriptor},
        {"sort.by.rank", 1, model->rankSortDescriptor}};
    // Latency is offered only while pinging is enabled. The tags stay fixed either way, so 0 and 1
    // mean the same in both menus.
    if (model->preference.enablePing())
        choices.push_back({"sort.by.ping", 2, model->pingSortDescriptor});
    QMenu* menu = LocationToolbar::sortMenu(this, choices, model->sortDescriptors.get());
    connect(menu, &QMenu::triggered, this,
            [this](QAction* item) { sortPreferenceChanged(item->data().toLongLong()); });
    return menu;
}

void CountriesViewController::sortPreferenceChanged(std::int64_t tag) {
    // Tags from 3 up fall back to the name order: 2 is passed on as 2, while 7 becomes 0.
    model->selectSort(tag < 3 ? tag : 0);
}

QMenu* CountriesViewController::makeFilterMenu() {
    if (model->eventTracker)
        model->eventTracker->track(EventTracker::Event::clickFilter);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("filterMenu"));
    QAction* p2p = menuItem(*menu, "filter.by.p2p", 0);
    // Key 0 is the p2p filter, the same number as the menu item's tag. If the model has no entry
    // for it, the filter is shown as on.
    const auto entry = model->filterValue.find(0);
    const bool on = entry == model->filterValue.end() || entry->second.status;
    // The state at the time the menu is made is kept on the item, and filterPreferenceChanged
    // inverts it.
    p2p->setProperty("on", on);
    p2p->setIcon(Images::icon(on ? "FilterChecked" : "FilterUnchecked"));
    connect(menu, &QMenu::triggered, this,
            [this](QAction* item) { filterPreferenceChanged(item); });
    return menu;
}

// Choosing an item shown as on sets the status to false and updates the list without tracking.
// Choosing one shown as off sets it to true, updates the list and tracks the active filter names.
// With no entry for the tag, only the update runs.
void CountriesViewController::filterPreferenceChanged(QAction* item) {
    const auto entry = model->filterValue.find(item->data().toLongLong());
    if (entry != model->filterValue.end())
        entry->second.status = !item->property("on").toBool();
    // The iterator is used again below, so updateContent must not remove this entry from
    // filterValue.
    model->updateContent();
    if (entry != model->filterValue.end() && entry->second.status && model->eventTracker)
        model->eventTracker->track(
            EventTracker::Event::filterList,
            EventTracker::Properties{{"selected_filters_list", model->activeFilterNames()}});
}

void CountriesViewController::cityButtonClicked(int row) {
    // The tab controller is looked for two levels up, so one widget has to stand between it and
    // this view; otherwise the arrow does nothing.
    auto* tabs = qobject_cast<ExploreTabViewController*>(
        parentWidget() ? parentWidget()->parentWidget() : nullptr);
    const auto& rows = table_->rows();
    if (!tabs || row < 0 || row >= table_->rowCount() || !rows[static_cast<std::size_t>(row)])
        return;
    // Holding a shared pointer of its own keeps the country alive even if the table's rows are
    // replaced while the tab changes.
    const auto country = rows[static_cast<std::size_t>(row)];
    // The cities and the name are set before the switch, so they are in place when the cities tab
    // opens.
    tabs->citiesToShow = country->servers;
    tabs->citiesCountryName = country->name;
    tabs->selectTab(ExploreTabViewController::citiesTab);
}

void CountriesViewController::requestLocationClicked() {
    const std::string text = toolbar_->searchField()->text().toStdString();
    // With no active filter the word "none" is sent, so neither the event nor the request carries
    // an empty field.
    const auto filters = [this] {
        const std::string names = model->activeFilterNames();
        return names.empty() ? std::string("none") : names;
    };
    if (model->eventTracker)
        model->eventTracker->track(
            EventTracker::Event::submitRequestLocation,
            EventTracker::Properties{{"search_bar_content", text}, {"search_filter", filters()}});
    // The request may be completed after the view is gone; the QPointer is null then and the
    // search is left alone.
    model->alerts()->showRequestLocation(text, filters(), [self = QPointer(this)] {
        if (self)
            self->toolbar_->clearSearch();
    });
}

void CountriesViewController::rowChosen(int row) {
    if (row < 0 || row >= table_->rowCount())
        return;
    // The row may have no view at the moment, hence the test; the highlight is dropped before
    // connecting starts.
    if (RowView* view = table_->rowView(row))
        view->setHighlighted(false);
    model->connectToRow(table_->rows()[static_cast<std::size_t>(row)], ConnectVia::Country,
                        !toolbar_->searchField()->text().isEmpty());
}

void CountriesViewController::reloadRow(const std::string& serverId) {
    table_->reloadRowOf(serverId);
}

void CountriesViewController::reloadContent() {
    table_->reloadContent();
}

void CountriesViewController::refreshTable() {
    // Content that was never set is treated as an empty list, so the placeholder text below
    // applies.
    auto rows = model->content.get().value_or(ZephBPC::Servers{});
    arrangeServers(rows, model->sortDescriptors.get());
    table_->showsLatency = model->enablePing.get();
    // Loading comes first: if a load runs during a search, the text says loading and not that
    // nothing matched.
    table_->setPlaceholderText(localized(model->fetching.get()    ? "locations.loading"
                                         : model->searching.get() ? "locations.empty"
                                                                  : "locations.none"));
    table_->setRows(std::move(rows));
}
