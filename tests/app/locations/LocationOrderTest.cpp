/*
 * Checks the sort order of location rows and the text that shows when latencies were last
 * measured. The sorting test runs one fixed set of rows through several descriptor lists and
 * compares the resulting ids. The ping-time test stores a moment through the preferences and reads
 * it back as text in three languages.
 */
#include "app/locations/ExploreModel.h"
#include "app/locations/SortDescriptor.h"
#include "tests/app/locations/LocationTestSupport.h"

#include <QDateTime>

using namespace locationtest;

namespace {

// The id doubles as the country code; the type stays Country because the sort keys tested here do
// not involve it.
ServerPtr row(const std::string& id, const std::string& name, std::int64_t latency,
              std::int64_t priority) {
    auto server = std::make_shared<Server>(id, name, ServerType::Country, id);
    server->latency = latency;
    server->priority = priority;
    return server;
}

} // namespace

TEST(LocationOrder, DescriptorsOrderByEachKeyInTurn) {
    // Rows a, c and d share priority 1, and a and c also share latency 40, so later keys have ties
    // to break.
    const Servers rows = {row("a", "Zambia", 40, 1), row("b", "åland", Server::noLatency, 9),
                          row("c", "Aland", 40, 1), row("d", "Belgium", 10, 1),
                          row("e", "Austria", Server::noLatency, 3)};
    // The flag is true for ascending. With priority descending and then name, b (9) and e (3)
    // lead, and the three rows of priority 1 follow as Aland, Belgium, Zambia: b, e, c, d, a. By
    // name, "åland" lands between "Aland" and "Austria", which a plain byte comparison would not
    // do. An empty descriptor list keeps the given order.
    const std::pair<SortDescriptors, std::vector<std::string>> cases[] = {
        {{{"name", true}}, {"c", "b", "e", "d", "a"}},
        {{{"priority", false}, {"name", true}}, {"b", "e", "c", "d", "a"}},
        // Unmeasured latencies sort after every measured one.
        {{{"latency", true}, {"priority", false}, {"name", true}}, {"d", "c", "a", "b", "e"}},
        {{{"latency", true}, {"name", true}}, {"d", "c", "a", "b", "e"}},
        {{}, {"a", "b", "c", "d", "e"}},
    };
    for (const auto& [descriptors, expected] : cases) {
        auto arranged = rows;
        arrangeServers(arranged, descriptors);
        EXPECT_EQ(ids(arranged), expected);
    }
}

using ExploreModelTest = LocationTest;

TEST_F(ExploreModelTest, ThePingTimeUsesTheCalendarYearAndA24HourClock) {
    const ExploreModel model(preferences());
    const QLocale english(QLocale::English);
    EXPECT_EQ(model.pingedAtText(english), "N/A");
    // 30 December 2024 falls in the first week of 2025.
    const QDateTime local(QDate(2024, 12, 30), QTime(21, 7));
    // Built from local time, so the expected 21:07 holds in whatever time zone the test runs.
    preferences().setPingedAt(platform::Date(std::chrono::milliseconds(local.toMSecsSinceEpoch())));
    EXPECT_EQ(model.pingedAtText(english), "December 30, 2024 21:07");
    // The pattern stays; the month is named in the language the texts are shown in.
    EXPECT_EQ(model.pingedAtText(QLocale(QLocale::German)), "Dezember 30, 2024 21:07");
    EXPECT_EQ(model.pingedAtText(QLocale(QLocale::French)), "décembre 30, 2024 21:07");
}
