#pragma once

#include "app/locations/ContentUpdateDelegate.h"
#include "app/locations/screens/LocationScreenServices.h"
#include "platform/observable/Observable.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class CitiesControllerModel;
class LocationHeader;
class LocationTable;
class LocationToolbar;
class MoButton;
class QLabel;
class QMenu;

// The cities tab of the locations page: one country's cities, searched, sorted by name or
// latency, with favourites; back goes to the countries tab; choosing a city connects to it.
class CitiesViewController : public QWidget, public ContentUpdateDelegate {
    Q_OBJECT
public:
    explicit CitiesViewController(const LocationScreenServices& services,
                                  QWidget* parent = nullptr);
    ~CitiesViewController() override;

    const std::shared_ptr<CitiesControllerModel> model;

    // Name (tag 0) and latency (tag 1), whatever the ping setting.
    QMenu* makeSortMenu();
    void sortPreferenceChanged(std::int64_t tag);
    void goBack();
    void rowChosen(int row);

    void reloadRow(const std::string& serverId) override;
    void reloadContent() override;

    LocationToolbar* toolbar() const { return toolbar_; }
    LocationTable* tableView() const { return table_; }
    MoButton* backButton() const;
    QLabel* titleLabel() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshTable();

    LocationToolbar* toolbar_;
    LocationTable* table_;
    LocationHeader* header_;
    std::vector<platform::Observation> observations_;
};
