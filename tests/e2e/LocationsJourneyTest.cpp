// Locations: a country and a city starred show as favourites in the side panel, the lists and the
// location card, also with latency measuring on; the cities screen; a connect from the side
// panel's recent row.

#include "tests/e2e/JourneyFixture.h"

#include <QJsonArray>

#include <algorithm>

namespace {

using e2e::succeeded;

using e2e::country;

class LocationsJourney : public e2e::JourneyFixture {
protected:
    // The side panel's rows (headers, locations), top to bottom.
    QStringList sidePanel() const {
        QStringList rows;
        for (const auto& row : driver.call({{"op", "items"}, {"name", "leftPanelTableView"}})
                                   .value("items")
                                   .toArray())
            rows << row.toString();
        return rows;
    }
    // The rows of the side panel's section `header`, up to the next header.
    QStringList sidePanelSection(const QString& header) const {
        const QStringList rows = sidePanel();
        QStringList section;
        const auto headers = {QStringLiteral("Recommended"), QStringLiteral("Dedicated IP"),
                              QStringLiteral("Favourites"), QStringLiteral("Recent")};
        bool in = false;
        for (const QString& row : rows) {
            if (std::ranges::find(headers, row) != headers.end()) {
                in = row == header;
                continue;
            }
            if (in)
                section << row;
        }
        return section;
    }

    // The star of the shown location row named `name`, as its tool tip says it.
    QString rowStar(const QString& name) const {
        // The row's star: the one favourite button inside it.
        const auto reply =
            driver.call({{"op", "describe"}, {"name", "favoriteButton"}, {"within", name}});
        const auto shown = reply.value("visible").toArray();
        return shown.size() == 1 ? shown.first().toObject().value("toolTip").toString() : QString();
    }

    void search(const QString& text) {
        ASSERT_TRUE(succeeded(driver.type("Search countries and cities", text)));
        ASSERT_TRUE(becomes([&] {
            const QStringList rows = shownNames("rowView");
            return rows.contains(text) && rows.filter(text).size() == rows.size();
        }));
    }
};

TEST_F(LocationsJourney, FavouritesCitiesAndTheRecentRow) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());

    // Star the country in the list.
    ASSERT_TRUE(openTab("locationTabButton", "searchField"));
    ASSERT_NO_FATAL_FAILURE(search(country));
    ASSERT_TRUE(becomes([&] { return rowStar(country) == "Add to favourites"; }));
    ASSERT_TRUE(
        succeeded(driver.call({{"op", "click"}, {"name", "favoriteButton"}, {"within", country}})));
    ASSERT_TRUE(becomes([&] { return rowStar(country) == "Remove from favourites"; }));
    screenshot("01-country-starred", "mainWindow");

    // The cities screen: the country's cities; star the first.
    ASSERT_TRUE(
        succeeded(driver.call({{"op", "click"}, {"name", "arrowButton"}, {"within", country}})));
    ASSERT_TRUE(shows("citiesViewController"));
    QString city;
    ASSERT_TRUE(becomes([&] {
        const QStringList rows = shownNames("rowView");
        if (rows.isEmpty())
            return false;
        city = rows.first();
        return !city.isEmpty();
    }));
    screenshot("02-cities", "mainWindow");
    ASSERT_TRUE(
        succeeded(driver.call({{"op", "click"}, {"name", "favoriteButton"}, {"within", city}})));
    ASSERT_TRUE(becomes([&] { return rowStar(city) == "Remove from favourites"; }));
    screenshot("03-city-starred", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("backButton")));
    ASSERT_TRUE(driver.waitUntilGone("citiesViewController", stepTimeout));

    // Both in the Home page's side panel, as favourites.
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(becomes([&] {
        const QStringList favourites = sidePanelSection("Favourites");
        return favourites.contains(country) && favourites.contains(city);
    })) << sidePanel().join(", ").toStdString();

    // Connect to the country from the side panel: the card names it, starred.
    ASSERT_TRUE(succeeded(driver.call({{"op", "clickRow"},
                                       {"name", "leftPanelTableView"},
                                       {"row", static_cast<int>(sidePanel().indexOf(country))}})));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(shows("locationNameLabel", [](const QJsonObject& c) {
        return c.value("text").toString().startsWith(country);
    }));
    ASSERT_TRUE(shows("connectionLocationCard"));
    ASSERT_TRUE(becomes([&] {
        const auto star = driver
                              .call({{"op", "describe"},
                                     {"name", "favoriteButton"},
                                     {"within", "connectionLocationCard"}})
                              .value("visible")
                              .toArray();
        return star.size() == 1 &&
               star.first().toObject().value("toolTip").toString() == "Remove from favourites";
    }));
    screenshot("04-card-starred", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));

    // Latency measuring on: the lists show latencies, the stars stay.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("enablePingSwitch", unchecked));
    ASSERT_TRUE(succeeded(driver.click("enablePingSwitch")));
    ASSERT_TRUE(shows("enablePingSwitch", checked));
    ASSERT_NO_FATAL_FAILURE(closeSettings());
    ASSERT_TRUE(openTab("locationTabButton", "searchField"));
    ASSERT_NO_FATAL_FAILURE(search(country));
    ASSERT_TRUE(becomes([&] { return rowStar(country) == "Remove from favourites"; }));
    ASSERT_TRUE(becomes([&] {
        const auto latency =
            driver.call({{"op", "describe"}, {"name", "pingLabel"}, {"within", country}})
                .value("visible")
                .toArray();
        return latency.size() == 1 &&
               !latency.first().toObject().value("text").toString().isEmpty();
    }));
    screenshot("05-latency-on", "mainWindow");
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(becomes([&] {
        const QStringList favourites = sidePanelSection("Favourites");
        return favourites.contains(country) && favourites.contains(city);
    })) << sidePanel().join(", ").toStdString();

    // The recent row: where the journey was connected, connected again from there.
    ASSERT_TRUE(becomes([&] {
        const QStringList recent = sidePanelSection("Recent");
        return !recent.isEmpty() && recent.first().startsWith(country);
    })) << sidePanel().join(", ").toStdString();
    screenshot("06-side-panel", "mainWindow");
    const QStringList rows = sidePanel();
    ASSERT_TRUE(succeeded(driver.call({{"op", "clickRow"},
                                       {"name", "leftPanelTableView"},
                                       {"row", static_cast<int>(rows.indexOf("Recent") + 1)}})));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(shows("locationNameLabel", [](const QJsonObject& c) {
        return c.value("text").toString().startsWith(country);
    }));
    screenshot("07-connected-from-recent", "mainWindow");
}

} // namespace
