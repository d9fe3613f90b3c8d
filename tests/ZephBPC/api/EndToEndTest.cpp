/*
 * Follows the library through one whole life against the local service: token, full download,
 * query, delta, and a periodic check that finds nothing new. The steps build on each other, since
 * the delta starts from the time stamp the first download stored and the check compares the date
 * that download saw. Progress shows in three places: the events of the fixture, the requests the
 * service logged, and the reports the delegate collected. The test thread drives the main
 * executor, so nothing is delivered between the waiting calls.
 */
#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/api/UpdateInventoryDelegate.h"

#include <algorithm>

using namespace facadetest;
using platform::json::Json;

namespace {

// Collects the changed types of each update and checks that the report arrives on the main
// executor. `main` must be set before the first report, as it is used there unchecked.
struct RecordingDelegate : zephbpc::UpdateInventoryDelegate {
    void inventoryDidUpdateWithTypes(const std::vector<std::type_index>& types) override {
        EXPECT_TRUE(main->isCurrent());
        reports.push_back(types);
    }
    std::shared_ptr<platform::Executor> main;
    std::vector<std::vector<std::type_index>> reports;
};

// The country codes of a query's answer, in its order, with an empty string where the key is
// absent.
std::vector<std::string> slugs(const Json& countries) {
    std::vector<std::string> list;
    for (const auto& country : countries)
        list.push_back(country.value("country", ""));
    return list;
}

class EndToEndTest : public FacadeTest {};

TEST_F(EndToEndTest, StartTokenDownloadDeltaReportQueryAndAQuietTick) {
    // The real token validation, over HTTP, with the secret key devservice accepts; no seed.
    zephcore::TokenValidator::install(nullptr);
    // Has to come before the library starts, as a seed in the bundle would turn the first download
    // into a delta.
    withoutSeed();
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->main = main;

    manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
    ASSERT_NE(manager, nullptr);
    // Setting the delegate after the start is early enough: reports come on the main executor,
    // which does not run until awaitRun drives it.
    manager->setUpdateInventoryDelegate(delegate);
    ASSERT_TRUE(awaitRun());
    ASSERT_EQ(events.back().error, nullptr);
    EXPECT_EQ(events.back().source, "InventoryApi");
    EXPECT_EQ(service.requests("POST", "/api/auth/v1/accessToken").size(), 1u);
    EXPECT_EQ(service.requests("GET", "/api/bpc/v3/reseller/inventory/shared/mac").size(), 1u);
    // The delegate's report may still be queued when the run's event arrives, so the executor is
    // emptied before counting.
    main->runUntilIdle();
    ASSERT_EQ(delegate->reports.size(), 1u) << "a full download changes every kind";
    EXPECT_EQ(delegate->reports[0].front(), std::type_index(typeid(zephcore::ZephCountry)));

    // The country to delete is taken from this query's own answer, so its removal must shorten the
    // same query by one; more than one country is needed so that some remain.
    const Json before = query("getCountriesByProtocol", {"UDP"}).value;
    ASSERT_GT(before.size(), 1u);
    const std::string deleted = before[0]["country"];

    // The inventory moves on without that country, and the API hands out the delta from the
    // stored time stamp; the stored document keeps its date.
    Json current = inventorygen::generateInventory({});
    auto& countries = current["countries"];
    countries.erase(std::find_if(countries.begin(), countries.end(),
                                 [&](const Json& c) { return c["country"] == deleted; }));
    current["extras"]["time_stamp"] = 1700000100;
    // The content changes but the date is passed back unchanged. The hourly check goes by that
    // date, so it will later see nothing new.
    service.inventory().setDocument(current, service.inventory().lastModified());
    service.inventory().addDelta(
        1700000000, {{"countries", Json::array({{{"country", deleted}, {"deleted", true}}})},
                     {"extras", {{"time_stamp", 1700000100}}}});
    manager->getInventoryFromApi();
    ASSERT_TRUE(awaitRun());
    ASSERT_EQ(events.back().error, nullptr);
    // The path ends in the time stamp of the first download, which shows that the library asked
    // for the changes since then and not for the whole inventory.
    EXPECT_EQ(
        service.requests("GET", "/api/bpc/v3/reseller/inventory/shared/mac/1700000000").size(), 1u);
    main->runUntilIdle();
    ASSERT_EQ(delegate->reports.size(), 2u);
    // The delta also carried a new time stamp, but the report names the country type alone.
    EXPECT_EQ(delegate->reports[1],
              std::vector<std::type_index>{std::type_index(typeid(zephcore::ZephCountry))});

    const Json after = query("getCountriesByProtocol", {"UDP"}).value;
    EXPECT_EQ(after.size(), before.size() - 1);
    const auto remaining = slugs(after);
    EXPECT_EQ(std::find(remaining.begin(), remaining.end(), deleted), remaining.end());
    EXPECT_EQ(query("getCountry", {deleted}).code(), 7301);

    // The next tick finds the stored document unchanged and downloads nothing.
    service.clearRequests();
    // An hour on the virtual clock makes the periodic check fall due without waiting. It asks for
    // the headers with HEAD and, finding the same date, sends no GET.
    main->advance(3600s);
    ASSERT_TRUE(awaitEvent(RunEvent::Kind::checkFinished));
    EXPECT_FALSE(events.back().refreshDue);
    const std::string stored = "/bpc/velmora-dev/inventory/shared/mac/v3/app.json";
    EXPECT_EQ(service.requests("HEAD", stored).size(), 1u);
    EXPECT_EQ(service.requests("GET", stored).size(), 0u);
    EXPECT_EQ(delegate->reports.size(), 2u);
}

} // namespace
