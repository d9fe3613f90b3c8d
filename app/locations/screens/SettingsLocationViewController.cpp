#include "app/locations/screens/SettingsLocationViewController.h"

#include "app/core/Localization.h"
#include "app/locations/SettingsLocationSelectionDelegate.h"
#include "app/locations/ZephBPCServer.h"
#include "app/locations/screens/LocationTable.h"
#include "app/ui/main/screens/Images.h"
#include "app/ui/main/screens/MoButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

SettingsLocationViewController::SettingsLocationViewController(SettingsLocationModel model,
                                                               QWidget* parent)
    : QDialog(parent), model(std::move(model)) {
    setObjectName(QStringLiteral("settingsLocationViewController"));
    resize(360, 480);
    backButton_ = new MoButton(this);
    backButton_->setObjectName(QStringLiteral("backButton"));
    backButton_->setFlat(true);
    backButton_->setIcon(Images::icon("LocationsBack"));
    backButton_->setIconSize(QSize(20, 20));
    backButton_->setFixedSize(32, 32);
    backButton_->setPointingHandCursor(true);
    backButton_->setToolTip(
        QString::fromStdString(Localization::localizedString("locations.back")));
    titleLabel_ = new QLabel(this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont titleFont = titleLabel_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 2);
    titleFont.setWeight(QFont::DemiBold);
    titleLabel_->setFont(titleFont);
    table_ = new LocationTable(this);
    table_->showsFavorites = false;
    table_->onRowChosen = [this](int row) { selectionChanged(row); };
    table_->onArrowClicked = [this](int row) { moreButtonClicked(row); };

    auto* header = new QHBoxLayout;
    header->setContentsMargins(6, 8, 12, 4);
    header->addWidget(backButton_);
    header->addWidget(titleLabel_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addLayout(header);
    layout->addWidget(table_, 1);
    connect(backButton_, &QAbstractButton::clicked, this,
            &SettingsLocationViewController::backButtonClicked);

    auto rerender = [this](const auto&) { render(); };
    observations_.push_back(content.observe(rerender));
    observations_.push_back(showingCities.observe(rerender));
    observations_.push_back(titleText.observe(rerender));
    render();
}

void SettingsLocationViewController::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!model.zephBPC)
        return;
    // The library answers on the main queue.
    model.zephBPC->getCountriesByProtocol(
        [self = QPointer(this)](ZephBPC::Result<ZephBPC::Servers> result) {
            if (!self || !result)
                return;
            self->countries = result.value();
            self->content.set(self->countries);
        });
}

void SettingsLocationViewController::moreButtonClicked(int row) {
    if (row < 0 || row >= table_->rowCount())
        return;
    const auto& country = table_->rows()[static_cast<std::size_t>(row)];
    if (!country)
        return;
    showingCities.set(true);
    titleText.set(country->name);
    content.set(country->servers);
}

void SettingsLocationViewController::backButtonClicked() {
    showingCities.set(false);
    titleText.set(allCountriesTitle);
    content.set(countries);
}

void SettingsLocationViewController::selectionChanged(int row) {
    if (row < 0 || row >= table_->rowCount() || !content.get())
        return;
    const auto chosen = table_->rows()[static_cast<std::size_t>(row)];
    if (delegate)
        delegate->setAutoConnectLocation(chosen);
    accept();
}

void SettingsLocationViewController::render() {
    titleLabel_->setText(QString::fromStdString(titleText.get()));
    backButton_->setVisible(showingCities.get());
    table_->setRows(content.get().value_or(ZephBPC::Servers{}));
}
