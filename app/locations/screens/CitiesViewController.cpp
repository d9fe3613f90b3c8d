/*
 * Shows one country's cities in a table fed by CitiesControllerModel. A change of the model's
 * content, sort order, ping setting or country name, or of the search text, ends in refreshTable,
 * which filters, sorts and hands over the whole list again. User actions go the other way: a
 * chosen row or sort item is passed to the model, and back switches the tab of the enclosing
 * ExploreTabViewController. The model asks for reloads through its delegate pointer.
 */
#include "app/locations/screens/CitiesViewController.h"

#include "app/core/Localization.h"
#include "app/core/LocationServer.h"
#include "app/core/screens/MoButton.h"
#include "app/locations/CitiesControllerModel.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/locations/screens/LocationHeader.h"
#include "app/locations/screens/LocationTable.h"
#include "app/locations/screens/LocationToolbar.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

QString localized(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

} // namespace

CitiesViewController::CitiesViewController(const LocationScreenServices& services, QWidget* parent)
    : QWidget(parent),
      model(std::make_shared<CitiesControllerModel>(services.zeph, services.zephBPC,
                                                    services.preference, services.eventTracker,
                                                    services.environment)) {
    setObjectName(QStringLiteral("citiesViewController"));
    header_ = new LocationHeader(this);
    toolbar_ = new LocationToolbar(false, this);
    toolbar_->searchField()->setPlaceholderText(localized("locations.search.cities.placeholder"));
    table_ = new LocationTable(this);
    table_->zephBPC = services.zephBPC;
    table_->makeItem = [this](const ZephBPC::ServerPtr& server) {
        // The stored favourites can hold the city while this row's own mark is unset, so the mark
        // is added before the item is made. A null server still gets an item.
        if (server && model->isFavorite(*server))
            server->favorite = true;
        return ListItem{server, RowView::RowType::City};
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(header_);
    layout->addWidget(toolbar_);
    layout->addWidget(table_, 1);

    connect(header_->backButton(), &QAbstractButton::clicked, this, &CitiesViewController::goBack);
    connect(toolbar_->searchField(), &QLineEdit::textChanged, this, [this] { refreshTable(); });
    connect(toolbar_->sortButton(), &QAbstractButton::clicked, this,
            [this] { LocationToolbar::popUp(makeSortMenu(), *toolbar_->sortButton()); });
    table_->onRowChosen = [this](int row) { rowChosen(row); };

    model->delegate = this;
    model->registerObservers();
    // The callback captures this, so the observations are kept as a member. Being declared last,
    // they are destroyed before the model they observe.
    auto refresh = [this](const auto&) { refreshTable(); };
    observations_.push_back(model->content.observe(refresh));
    observations_.push_back(model->sortDescriptors.observe(refresh));
    observations_.push_back(model->enablePing.observe(refresh));
    observations_.push_back(model->countryName.observe(refresh));
    refreshTable();
}

MoButton* CitiesViewController::backButton() const {
    return header_->backButton();
}

QLabel* CitiesViewController::titleLabel() const {
    return header_->titleLabel();
}

CitiesViewController::~CitiesViewController() {
    // The model is shared and may outlive the view, and its delegate would then point to a
    // destroyed object.
    model->delegate = nullptr;
}

void CitiesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done on every show, so text left from an earlier visit does not filter the cities of a newly
    // opened country.
    toolbar_->clearSearch();
    model->refreshSortDescriptors();
    model->trackCitiesViewed();
    model->pingCities();
}

QMenu* CitiesViewController::makeSortMenu() {
    QMenu* menu = LocationToolbar::sortMenu(this,
                                            {{"sort.by.alphabat", 0, model->nameSortDescriptor},
                                             {"sort.by.ping", 1, model->pingSortDescriptor}},
                                            model->sortDescriptors.get());
    // Each item carries its tag as data, and sortPreferenceChanged turns the tag back into a
    // descriptor.
    connect(menu, &QMenu::triggered, this,
            [this](QAction* item) { sortPreferenceChanged(item->data().toLongLong()); });
    return menu;
}

void CitiesViewController::sortPreferenceChanged(std::int64_t tag) {
    // Tag 1 selects latency, and every other tag selects the name. Setting the observable is
    // enough to redraw, as the constructor observes it.
    model->sortDescriptors.set(tag == 1 ? model->pingSortDescriptor : model->nameSortDescriptor);
}

void CitiesViewController::goBack() {
    // This works only while the view is a direct child of the tab controller; under another
    // parent, or none, the cast gives null and back does nothing.
    if (auto* tabs = qobject_cast<ExploreTabViewController*>(parentWidget()))
        tabs->selectTab(ExploreTabViewController::countriesTab);
}

void CitiesViewController::rowChosen(int row) {
    if (row < 0 || row >= table_->rowCount())
        return;
    // The index counts the rows on show, after filtering and sorting, so the row is taken from the
    // table and not from the model's content. The last argument tells the model whether a search
    // was active.
    model->connectToRow(table_->rows()[static_cast<std::size_t>(row)], ConnectVia::City,
                        !toolbar_->searchField()->text().isEmpty());
}

void CitiesViewController::reloadRow(const std::string& serverId) {
    table_->reloadRowOf(serverId);
}

void CitiesViewController::reloadContent() {
    table_->reloadContent();
}

void CitiesViewController::refreshTable() {
    header_->titleLabel()->setText(QString::fromStdString(model->countryName.get().value_or("")));
    const std::string text = toolbar_->searchField()->text().toStdString();
    // An empty list reads differently by cause: without search text there are no cities to show,
    // with text nothing matched.
    table_->setPlaceholderText(localized(text.empty() ? "locations.none" : "locations.empty"));
    auto rows = model->matching(text);
    arrangeServers(rows, model->sortDescriptors.get());
    table_->showsLatency = model->enablePing.get();
    table_->setRows(std::move(rows));
}
