#pragma once

#include "app/locations/SettingsLocationModel.h"
#include "app/locations/ZephBPC.h"
#include "platform/observable/Observable.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

class LocationHeader;
class LocationTable;
class MoButton;
class QLabel;
class SettingsLocationSelectionDelegate;

// The settings' location picker: all countries under "All Countries", a country's cities after
// its drill-in button; choosing a country or a city hands it to the delegate and closes the
// picker (accepted). Every time it is shown it loads the countries again.
class SettingsLocationViewController : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* allCountriesTitle = "All Countries";

    explicit SettingsLocationViewController(SettingsLocationModel model, QWidget* parent = nullptr);

    SettingsLocationModel model;
    std::optional<ZephBPC::Servers> countries;
    platform::Observable<std::optional<ZephBPC::Servers>> content;
    platform::Observable<bool> fetching{false};
    platform::Observable<bool> showingCities{false};
    platform::Observable<std::string> titleText{allCountriesTitle};
    // Not owned; the screen that opened the picker.
    SettingsLocationSelectionDelegate* delegate = nullptr;

    // Shows the cities of the country at this row on show.
    void moreButtonClicked(int row);
    void backButtonClicked();
    // The row on show that became selected; -1 (no row) changes nothing.
    void selectionChanged(int row);

    LocationTable* tableView() const { return table_; }
    MoButton* backButton() const;
    QLabel* titleLabel() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    LocationTable* table_;
    LocationHeader* header_;
    std::vector<platform::Observation> observations_;
};
