/*
 * Tests how the location resolver answers country, city, smart-connect and host lookups. The
 * fixture stores a generated inventory in an offline library inside a temporary directory and
 * gives that library to the resolver. Database lookups answer on the main queue, so await turns
 * their callback into a value the test thread can block for. Host lookups use the dedicated server
 * kept in the preferences instead, and their callback has run by the time the call returns.
 */
#include "app/connection/ZephBPCLocationResolver.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/core/PreservedPreferences.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "platform/dispatch/SerialQueue.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using zephsdk::ZephVPNError;

// The resolver over a library database holding the sample inventory.
class ZephBPCLocationResolverTest : public testing::Test {
protected:
    ZephBPCLocationResolverTest() {
        EXPECT_TRUE(
            manager->storeInventoryDocument(inventorygen::generateInventory({}).dump(), false)
                .stored());
    }
    // The answers' tasks on the main queue hold the library: they go before the test ends, so
    // the library stops here rather than on the queue's thread while the process exits.
    ~ZephBPCLocationResolverTest() override { main->sync([] {}); }

    template <class T> struct Answer {
        T value;
        std::optional<platform::Error> error;
    };
    // Hands start a callback, then blocks until that callback has filled the promise. The callback
    // refers to the local promise, so this frame must outlive it. Never call this on the main
    // queue: it would wait for a task that only its own thread can run.
    template <class T, class Start> Answer<T> await(Start start) {
        std::promise<Answer<T>> answered;
        start([&](T value, std::optional<platform::Error> error) {
            EXPECT_TRUE(main->isCurrent());
            answered.set_value({std::move(value), std::move(error)});
        });
        auto future = answered.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return future.get();
    }

    // Members are built top to bottom and destroyed in reverse. The manager needs the directory
    // and the queue, and the resolver needs the manager, so keep this order.
    testsupport::TempDir dir{"zephbpc-resolver"};
    std::shared_ptr<platform::SerialQueue> main = std::make_shared<platform::SerialQueue>("main");
    std::shared_ptr<zephbpc::ZephBPCManager> manager =
        zephbpc::ZephBPCManager::openOffline({main, dir.path()});
    ZephBPCLocationResolver resolver{manager};
};

TEST_F(ZephBPCLocationResolverTest, ResolvesCountriesCitiesAndSmartConnectFromTheDatabase) {
    auto country = await<std::shared_ptr<zephcore::ZephCountry>>(
        [&](auto done) { resolver.findCountry("de", done); });
    ASSERT_NE(country.value, nullptr);
    // Asked for as "de" and answered as "DE": the lookup ignores case and returns the inventory's
    // spelling.
    EXPECT_EQ(country.value->country, "DE");
    ASSERT_FALSE(country.value->dataCenters.empty());
    EXPECT_TRUE(country.value->dataCenters[0]->ip);
    EXPECT_TRUE(country.value->dataCenters[0]->hostname);
    ASSERT_FALSE(country.value->cities.empty());
    EXPECT_FALSE(country.value->cities[0]->data_centers.empty());

    auto city = await<std::shared_ptr<zephcore::ZephCity>>(
        [&](auto done) { resolver.findCity(country.value->cities[0]->cityId, done); });
    ASSERT_NE(city.value, nullptr);
    EXPECT_EQ(city.value->country, "DE");
    EXPECT_FALSE(city.value->data_centers.empty());

    auto serving = await<std::vector<std::shared_ptr<zephcore::ZephCountry>>>([&](auto done) {
        resolver.smartConnectCountries({0, 7}, done);
    });
    EXPECT_FALSE(serving.error);
    ASSERT_FALSE(serving.value.empty());
    EXPECT_EQ(serving.value.front()->country, "US") << "the inventory's order";
    for (const auto& each : serving.value)
        EXPECT_FALSE(each->dataCenters.empty());
}

TEST_F(ZephBPCLocationResolverTest, UnknownLocationsAreNotFound) {
    auto country = await<std::shared_ptr<zephcore::ZephCountry>>(
        [&](auto done) { resolver.findCountry("ZZ", done); });
    EXPECT_EQ(country.value, nullptr);
    ASSERT_TRUE(country.error);
    EXPECT_EQ(country.error->code, static_cast<std::int64_t>(ZephVPNError::locationNotFound));
    // The underlying code tells the causes apart: 7301 for a code that matches nothing, 7208 below
    // for an empty one.
    ASSERT_TRUE(country.error->underlying);
    EXPECT_EQ(country.error->underlying->code, 7301);

    auto city = await<std::shared_ptr<zephcore::ZephCity>>(
        [&](auto done) { resolver.findCity(424242, done); });
    EXPECT_EQ(city.value, nullptr);
    EXPECT_EQ(city.error->code, static_cast<std::int64_t>(ZephVPNError::locationNotFound));

    auto empty = await<std::shared_ptr<zephcore::ZephCountry>>(
        [&](auto done) { resolver.findCountry("", done); });
    EXPECT_EQ(empty.error->underlying->code, 7208);
}

} // namespace

TEST_F(ZephBPCLocationResolverTest, PlacesTheAccountsDedicatedHostOnly) {
    auto dedicated = std::make_shared<LocationServer>("us", "United States",
                                                      LocationServer::ServerType::DedicatedIp, "us");
    dedicated->host = "us-ded-1.velmora.test";
    dedicated->ip = "198.51.100.20";
    PreservedPreferences().setDedicatedServer(dedicated);
    zephsdk::LocationResolver::Host found;
    // The result is read straight after the call without await, so this lookup has to answer
    // before it returns.
    resolver.findHost("us-ded-1.velmora.test", [&](auto host) { found = std::move(host); });
    ASSERT_NE(found.country, nullptr);
    EXPECT_EQ(found.country->country, "us");
    EXPECT_EQ(found.country->name, "United States");
    EXPECT_EQ(found.address, "198.51.100.20");

    // The variable still holds the first answer, so the empty fields below also prove that the
    // callback ran and overwrote it.
    resolver.findHost("another.velmora.test", [&](auto host) { found = std::move(host); });
    EXPECT_EQ(found.country, nullptr);
    EXPECT_EQ(found.address, std::nullopt);
    // The record outlives the temporary preferences object, so it is removed before other tests
    // run.
    PreservedPreferences().setDedicatedServer(nullptr);
}
