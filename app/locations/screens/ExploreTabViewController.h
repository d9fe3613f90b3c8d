#pragma once

#include "app/locations/ZephBPC.h"
#include "app/locations/screens/LocationScreenServices.h"

#include <QStackedWidget>

#include <optional>
#include <string>

class CitiesViewController;
class CountriesViewController;
class ExploreController;

// The locations page: tab 0 the countries page (the ping refresh view above the countries
// list), tab 1 the cities of one country. The countries list hands over the cities and the
// country's name to show before it switches to tab 1.
class ExploreTabViewController : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int countriesTab = 0;
    static constexpr int citiesTab = 1;

    explicit ExploreTabViewController(const LocationScreenServices& services,
                                      QWidget* parent = nullptr);

    // Selects a tab; the cities tab's model takes citiesToShow and citiesCountryName first.
    void selectTab(int index);

    std::optional<ZephBPC::Servers> citiesToShow;
    std::optional<std::string> citiesCountryName;

    ExploreController* exploreController() const { return explore_; }
    CountriesViewController* countriesViewController() const { return countries_; }
    CitiesViewController* citiesViewController() const { return cities_; }

private:
    ExploreController* explore_;
    CountriesViewController* countries_;
    CitiesViewController* cities_;
};
