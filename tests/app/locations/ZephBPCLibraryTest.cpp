// The bridge over the real inventory library, holding the S sample in a database file of its own.

#include "app/locations/ZephBPC.h"
#include "app/locations/ZephBPCManagerAdapter.h"
#include "tests/app/locations/LocationTestSupport.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <chrono>
#include <filesystem>

using namespace locationtest;
using namespace std::chrono_literals;

namespace {

class LibraryBridgeTest : public LocationTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below add to what the fixture already
        // holds. The country list is in place before the bridge is built, and the priority and P2P
        // checks further down rest on it.
        LocationTest::SetUp();
        std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources" /
                                       "countries.json",
                                   resources / "countries.json");
        library = zephbpc::ZephBPCManager::openOffline({main, data.path()});
        ASSERT_TRUE(library);
        ASSERT_TRUE(
            library->storeInventoryDocument(inventorygen::generateInventory({}).dump(), false)
                .stored());
        libraryBridge = std::make_shared<ZephBPC>(std::make_shared<ZephBPCManagerAdapter>(library),
                                                  std::make_shared<ErrorSender>(hub),
                                                  std::make_shared<EventTracker>(tracking));
    }

    void TearDown() override {
        // The bridge goes first because its adapter shares ownership of the library. Both are
        // released while the base fixture and the database directory still exist.
        libraryBridge.reset();
        library.reset();
        LocationTest::TearDown();
    }

    // Runs the main executor, moving its clock on when nothing is due (the library's second
    // tries wait on it), until `done`.
    bool drive(const std::function<bool()>& done) {
        // Each turn gives the work up to 200 ms of waiting and then moves the clock by 1 s, so a
        // query that never answers ends in false after 40 turns and 40 s of executor time, not in
        // a hang.
        for (int step = 0; step < 40; ++step) {
            if (main->runUntil(done, 200ms))
                return true;
            main->advance(1s);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlasts the
    // library that keeps its database there.
    testsupport::TempDir data{"velmora-library"};
    std::shared_ptr<platform::ManualExecutor> main = std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<zephbpc::ZephBPCManager> library;
    std::shared_ptr<ZephBPC> libraryBridge;
};

} // namespace

TEST_F(LibraryBridgeTest, CountriesOfIkevBecomeRowsOnTheMainExecutor) {
    preferences().setFavorites({countryRow("DE")});
    std::optional<ZephBPC::Result<Servers>> loaded;
    libraryBridge->getCountriesByProtocol([&](auto result) {
        // The load must hand its result over on the main executor, whichever thread the library
        // worked on.
        EXPECT_TRUE(main->isCurrent());
        loaded = std::move(result);
    });
    ASSERT_TRUE(drive([&] { return loaded.has_value(); }));
    ASSERT_TRUE(loaded->ok()) << loaded->error().message;
    const Servers& rows = loaded->value();
    ASSERT_FALSE(rows.empty());
    std::size_t cities = 0;
    for (const auto& row : rows) {
        EXPECT_EQ(row->type, ServerType::Country);
        EXPECT_EQ(row->id, row->code);
        ASSERT_TRUE(row->servers);
        cities += row->servers->size();
        for (const auto& city : *row->servers) {
            // A city's code is the id of the country row that holds it, while the city's own id
            // has to read as a number.
            EXPECT_EQ(city->code, row->id);
            EXPECT_TRUE(ZephBPC::cityIdOf(city->id)) << city->id;
        }
        EXPECT_TRUE(row->dataCenters && !row->dataCenters->empty()) << row->id;
        // DE is the one stored favourite, so the flag must be set on that row and on no other.
        EXPECT_EQ(row->favorite, row->id == "DE");
        if (row->id == "US") {
            EXPECT_EQ(row->priority, 100);
        }
        if (row->id == "NL") {
            EXPECT_TRUE(row->p2p);
        }
    }
    EXPECT_GT(cities, 0u);
}

TEST_F(LibraryBridgeTest, OneCountryAndOneCityOrTheLibrarysErrors) {
    std::optional<ZephBPC::Result<std::shared_ptr<ZephCountry>>> germany, unknown;
    std::optional<ZephBPC::Result<std::shared_ptr<ZephCity>>> city, noCity;
    // All four queries are started before the executor is driven. Their callbacks write to locals
    // by reference, so the wait below must see all four answers before the test reads them.
    libraryBridge->getCountry(*countryRow("DE"), [&](auto result) { germany = result; });
    libraryBridge->getCountry(*countryRow("ZZ"), [&](auto result) { unknown = result; });
    libraryBridge->getCity(*cityRow("1000"), [&](auto result) { city = result; });
    libraryBridge->getCity(*cityRow("0"), [&](auto result) { noCity = result; });
    ASSERT_TRUE(drive([&] { return germany && unknown && city && noCity; }));

    ASSERT_TRUE(germany->ok());
    EXPECT_EQ(germany->value()->country, "DE");
    ASSERT_TRUE(city->ok());
    EXPECT_EQ(city->value()->cityId, 1000);

    ASSERT_FALSE(unknown->ok());
    // The library's own exception comes through with its domain, code and message: 7301 for the
    // unknown country, 7208 for city 0.
    EXPECT_EQ(unknown->error().domain, "ZephException");
    EXPECT_EQ(unknown->error().code, 7301);
    EXPECT_EQ(unknown->error().message, "Get inventory failed");
    ASSERT_FALSE(noCity->ok());
    EXPECT_EQ(noCity->error().code, 7208);
    EXPECT_EQ(noCity->error().message, "Object is Not Validated");
    // Errors of single queries go to the caller only and leave no report.
    EXPECT_TRUE(hub->reports.empty());
}

// With a null manager the bridge answers before each call returns, so nothing is driven here. The
// codes tell the queries apart: 1000 for the list, -101 for a country, -102 for a city.
TEST(ZephBPCManagerAdapter, WithoutALibraryEveryQueryAnswersNothing) {
    ZephBPC bridge(nullptr,
                   std::make_shared<ErrorSender>(std::make_shared<nettest::RecordingHub>()),
                   std::make_shared<EventTracker>(std::make_shared<nettest::RecordingTracking>()));
    std::optional<platform::Error> countries, country, city;
    bridge.getCountriesByProtocol([&](auto result) { countries = result.error(); });
    bridge.getCountry(*countryRow("DE"), [&](auto result) { country = result.error(); });
    bridge.getCity(*cityRow("7"), [&](auto result) { city = result.error(); });
    ASSERT_TRUE(countries && country && city);
    EXPECT_EQ(countries->code, 1000);
    EXPECT_EQ(country->code, -101);
    EXPECT_EQ(city->code, -102);
}
