/*
 * Drives a two-level list, countries and then one country's cities, from three observables: the
 * rows, the level and the title. Showing the dialog requests the countries, the drill-in and back
 * handlers switch the observables, and their observers redraw header and table together. The
 * loaded countries are kept apart from the rows on show, so going back needs no new request.
 */
#include "app/locations/screens/SettingsLocationViewController.h"

#include "app/core/LocationServer.h"
#include "app/core/screens/MoButton.h"
#include "app/locations/SettingsLocationSelectionDelegate.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/screens/LocationHeader.h"
#include "app/locations/screens/LocationTable.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

SettingsLocationViewController::SettingsLocationViewController(SettingsLocationModel model,
                                                               QWidget* parent)
    : QDialog(parent), model(std::move(model)) {
    setObjectName(QStringLiteral("settingsLocationViewController"));
    resize(360, 480);
    header_ = new LocationHeader(this);
    table_ = new LocationTable(this);
    table_->showsFavorites = false;
    table_->onRowChosen = [this](int row) { selectionChanged(row); };
    table_->onArrowClicked = [this](int row) { moreButtonClicked(row); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(header_);
    layout->addWidget(table_, 1);
    connect(header_->backButton(), &QAbstractButton::clicked, this,
            &SettingsLocationViewController::backButtonClicked);

    // The value passed in is ignored because render() reads all three observables itself.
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
            // The answer can come after the picker was deleted, hence the QPointer; a failed load
            // leaves the earlier rows in place.
            if (!self || !result)
                return;
            self->countries = result.value();
            self->content.set(self->countries);
        });
}

void SettingsLocationViewController::moreButtonClicked(int row) {
    if (row < 0 || row >= table_->rowCount())
        return;
    // Held as a copy, because setting the observables below redraws the table and replaces its
    // rows.
    const auto country = table_->rows()[static_cast<std::size_t>(row)];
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
    // Until the first load succeeds content is empty and nothing can be chosen; with 3 rows, only
    // 0 to 2 pass.
    if (row < 0 || row >= table_->rowCount() || !content.get())
        return;
    const auto chosen = table_->rows()[static_cast<std::size_t>(row)];
    // Told before accept(), since closing the dialog starts its deletion when WA_DeleteOnClose is
    // set.
    if (delegate)
        delegate->setAutoConnectLocation(chosen);
    accept();
}

void SettingsLocationViewController::render() {
    header_->titleLabel()->setText(QString::fromStdString(titleText.get()));
    header_->backButton()->setVisible(showingCities.get());
    table_->setRows(content.get().value_or(ZephBPC::Servers{}));
}

MoButton* SettingsLocationViewController::backButton() const {
    return header_->backButton();
}

QLabel* SettingsLocationViewController::titleLabel() const {
    return header_->titleLabel();
}
