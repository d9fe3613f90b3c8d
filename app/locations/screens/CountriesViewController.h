#pragma once

#include "app/locations/ContentUpdateDelegate.h"
#include "app/locations/screens/LocationScreenServices.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CountriesModel;
class LocationTable;
class LocationToolbar;
class MoButton;
class QAction;
class QLabel;
class QMenu;

// The countries page's list: search, sort and filter the countries of CountriesModel, open a
// country's cities, ask for a missing location, and connect to the chosen row. Every time it is
// shown it clears the search, refreshes the order and (unless a load runs) reloads the countries.
class CountriesViewController : public QWidget, public ContentUpdateDelegate {
    Q_OBJECT
public:
    explicit CountriesViewController(LocationScreenServices services, QWidget* parent = nullptr);
    ~CountriesViewController() override;

    const std::shared_ptr<CountriesModel> model;
    // The search field holds text.
    platform::Observable<bool> searching{false};

    // The menus of the sort and filter buttons (the filter menu's making is tracked).
    QMenu* makeSortMenu();
    QMenu* makeFilterMenu();
    // A sort menu item's tag; a filter menu item.
    void sortPreferenceChanged(std::int64_t tag);
    void filterPreferenceChanged(QAction* item);
    void cityButtonClicked(int row);
    void requestLocationClicked();
    // Connects to the row on show at this index.
    void rowChosen(int row);

    void reloadRow(const std::string& serverId) override;
    void reloadContent() override;

    LocationToolbar* toolbar() const { return toolbar_; }
    LocationTable* tableView() const { return table_; }
    MoButton* requestLocationButton() const { return requestButton_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void controlTextDidChange(const QString& text);
    void refreshTable();

    LocationToolbar* toolbar_;
    LocationTable* table_;
    MoButton* requestButton_;
    std::vector<platform::Observation> observations_;
};
