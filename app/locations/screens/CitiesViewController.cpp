#include "app/locations/screens/CitiesViewController.h"

#include "app/connection/ZephControl.h"
#include "app/core/Localization.h"
#include "app/locations/CitiesControllerModel.h"
#include "app/locations/ZephBPCServer.h"
#include "app/locations/screens/ExploreTabViewController.h"
#include "app/locations/screens/LocationTable.h"
#include "app/locations/screens/LocationToolbar.h"
#include "app/ui/main/screens/Images.h"
#include "app/ui/main/screens/MoButton.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

namespace {

QString localized(const char* key) {
    return QString::fromStdString(Localization::localizedString(key));
}

} // namespace

CitiesViewController::CitiesViewController(const LocationScreenServices& services,
                                           QWidget* parent)
    : QWidget(parent),
      model(std::make_shared<CitiesControllerModel>(services.zeph, services.zephBPC,
                                                    services.preference, services.eventTracker,
                                                    services.environment)) {
    setObjectName(QStringLiteral("citiesViewController"));
    backButton_ = new MoButton(this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setFlat(true);
    backButton_->setIcon(Images::icon("LocationsBack"));
    backButton_->setIconSize(QSize(20, 20));
    backButton_->setFixedSize(32, 32);
    backButton_->setPointingHandCursor(true);
    backButton_->setToolTip(localized("locations.back"));
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 8, 12, 0);
    header->addWidget(backButton_);
    header->addWidget(titleLabel_, 1);

    toolbar_ = new LocationToolbar(false, this);
    table_ = new LocationTable(this);
    table_->zephBPC = services.zephBPC;
    table_->setPlaceholderText(localized("locations.empty"));
    table_->makeItem = [this](const ZephBPC::ServerPtr& server) {
        if (server && model->isFavorite(*server))
            server->favorite = true;
        return ListItem{server, RowView::RowType::City};
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addWidget(toolbar_);
    layout->addWidget(table_, 1);

    connect(backButton_, &QAbstractButton::clicked, this, &CitiesViewController::goBack);
    connect(toolbar_->searchField(), &QLineEdit::textChanged, this, [this] { refreshTable(); });
    connect(toolbar_->sortButton(), &QAbstractButton::clicked, this,
            [this] { LocationToolbar::popUp(makeSortMenu(), *toolbar_->sortButton()); });
    table_->onRowChosen = [this](int row) { rowChosen(row); };

    model->delegate = this;
    model->registerObservers();
    auto refresh = [this](const auto&) { refreshTable(); };
    observations_.push_back(model->content.observe(refresh));
    observations_.push_back(model->sortDescriptors.observe(refresh));
    observations_.push_back(model->enablePing.observe(refresh));
    observations_.push_back(model->countryName.observe(refresh));
    refreshTable();
}

CitiesViewController::~CitiesViewController() {
    model->delegate = nullptr;
}

void CitiesViewController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    toolbar_->clearSearch();
    model->refreshSortDescriptors();
    model->trackCitiesViewed();
    model->pingCities();
}

QMenu* CitiesViewController::makeSortMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sortMenu"));
    menu->addAction(localized("sort.by.alphabat"))->setData(QVariant::fromValue<qlonglong>(0));
    menu->addAction(localized("sort.by.ping"))->setData(QVariant::fromValue<qlonglong>(1));
    connect(menu, &QMenu::triggered, this, [this](QAction* item) {
        sortPreferenceChanged(item->data().toLongLong());
    });
    return menu;
}

void CitiesViewController::sortPreferenceChanged(std::int64_t tag) {
    model->sortDescriptors.set(tag == 1 ? model->pingSortDescriptor : model->nameSortDescriptor);
}

void CitiesViewController::goBack() {
    if (auto* tabs = qobject_cast<ExploreTabViewController*>(parentWidget()))
        tabs->selectTab(ExploreTabViewController::countriesTab);
}

void CitiesViewController::rowChosen(int row) {
    if (row < 0 || row >= table_->rowCount())
        return;
    const auto server = table_->rows()[static_cast<std::size_t>(row)];
    if (!server || !model->zeph)
        return;
    const bool searchingNow = !toolbar_->searchField()->text().isEmpty();
    model->zeph->connectToServer(
        server, searchingNow ? SelectedInterface::Search : SelectedInterface::List,
        ConnectVia::City, SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, true,
        [weak = std::weak_ptr(model), server, searchingNow](std::optional<platform::Error> error) {
            if (auto cities = weak.lock())
                cities->handleConnectResult(std::move(error), server, searchingNow);
        });
}

void CitiesViewController::reloadRow(const std::string& serverId) {
    const int row = table_->rowOf(serverId);
    table_->reloadRow(row < 0 ? 0 : row);
}

void CitiesViewController::reloadContent() {
    table_->reloadContent();
}

void CitiesViewController::refreshTable() {
    titleLabel_->setText(QString::fromStdString(model->countryName.get().value_or("")));
    auto rows = model->matching(toolbar_->searchField()->text().toStdString());
    arrangeServers(rows, model->sortDescriptors.get());
    table_->showsLatency = model->enablePing.get();
    table_->setRows(std::move(rows));
}
