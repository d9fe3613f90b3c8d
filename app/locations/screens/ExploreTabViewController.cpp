/*
 * Builds a stack of two pages, countries and cities, and ties the ping view to the countries
 * list's fetching state. The public fields citiesToShow and citiesCountryName are filled first,
 * then selectTab copies them into the cities model. Calling setCurrentIndex directly would switch
 * pages but leave that model as it was.
 */
#include "app/locations/screens/ExploreTabViewController.h"

#include "app/locations/CitiesControllerModel.h"
#include "app/locations/CountriesModel.h"
#include "app/locations/screens/CitiesViewController.h"
#include "app/locations/screens/CountriesViewController.h"
#include "app/locations/screens/ExploreController.h"

#include <QVBoxLayout>

ExploreTabViewController::ExploreTabViewController(const LocationScreenServices& services,
                                                   QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("exploreTabViewController"));
    auto* countriesPage = new QWidget;
    countriesPage->setObjectName(QStringLiteral("countriesPage"));
    explore_ = new ExploreController(services.preference, services.environment.notificationCenter,
                                     services.environment.mainQueue, countriesPage);
    countries_ = new CountriesViewController(services, countriesPage);
    // Takes the list's model by reference, so the list has to be built before this call.
    explore_->followLoads(countries_->model->fetching);
    auto* layout = new QVBoxLayout(countriesPage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(explore_);
    layout->addWidget(countries_, 1);
    // The order of the addWidget calls gives the indexes: this page becomes countriesTab (0), the
    // next citiesTab (1).
    addWidget(countriesPage);
    cities_ = new CitiesViewController(services);
    addWidget(cities_);
}

void ExploreTabViewController::selectTab(int index) {
    if (auto* screen = qobject_cast<CitiesViewController*>(widget(index))) {
        screen->model->content.set(citiesToShow);
        screen->model->countryName.set(citiesCountryName);
    }
    setCurrentIndex(index);
}
