/*
 * Checks which server the engine picks for each kind of target and how it answers queries about
 * locations, readiness and on-demand rules. A connection test asks for a target, moves the virtual
 * clock through the search and the dial, then reads the recorder's lines and the connection
 * details. Latency orderings and location queries are awaited with runUntil instead of a fixed
 * advance. The last two tests do without the engine fixture.
 */
#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

#include <nlohmann/json.hpp>

using namespace zephsdk;
using namespace zephsdktest;

// Paris, at 15, has the lowest latency that SetUp scripts. Germany counts with its best server, 25
// out of 40, 25 and 60, and the country without servers does not appear in the ordering.
TEST_F(EngineTest, SmartConnectDialsTheBestLocationOfTheLatencyOrdering) {
    connect(ZephProperties::initWithProtocol(protocol("IPSEC"), {0, 7}));
    executor->advance(findTime);
    // The ordering answers on its own thread.
    ASSERT_TRUE(
        executor->runUntil([&] { return manager->zephConnectionDetails()->serverIp.has_value(); }));
    executor->advance(dialTime);
    // The completion block comes before the connecting and connected callbacks, so it does not
    // mean that the connection is up.
    EXPECT_EQ(recorder->take(),
              (Lines{"completion", "state 2", "connecting", "state 3", "connected IPSEC"}));
    auto details = recorder->last;
    EXPECT_EQ(details->serverAddress, "fr-par-1.vpn.test");
    EXPECT_EQ(details->country, "France");
    EXPECT_EQ(details->city->name, "Paris");
    EXPECT_EQ(details->connectionMethod, "SmartConnect");
    EXPECT_EQ(details->fastestServerFindingMethod, "LatencyOrdering");
    ASSERT_TRUE(details->fastestServerFindingApiResponse);
    const auto& servers = (*details->fastestServerFindingApiResponse)["body"]["servers"];
    ASSERT_EQ(servers.size(), 2u); // the countries with servers
    EXPECT_EQ(servers[0]["country"], "FR");
    EXPECT_EQ(servers[0]["latency"], 15);
    EXPECT_EQ(servers[1]["country"], "DE");
    EXPECT_EQ(servers[1]["latency"], 25);
}

TEST_F(EngineTest, SmartConnectSkipsCountriesWhoseServersAreAllExcluded) {
    auto properties = ZephProperties::initWithProtocol(protocol("IPSEC"), {0});
    // The filter value 1 excludes nas-21, the one server in France, which takes the country with
    // latency 15 out of the choice.
    properties->serverFilters = {ServerFilter::initWithNasIdentifier("nas-21", 1)};
    connect(properties);
    executor->advance(findTime);
    ASSERT_TRUE(
        executor->runUntil([&] { return manager->zephConnectionDetails()->serverIp.has_value(); }));
    // Germany's fastest server after France's only one is excluded.
    EXPECT_EQ(manager->zephConnectionDetails()->nasIdentifier, "nas-12");
    EXPECT_TRUE(manager->zephConnectionDetails()->isFiltered);
}

TEST_F(EngineTest, ACityIsLookedUpWithItsCountryName) {
    auto frankfurt = std::make_shared<zephcore::ZephCity>();
    // Only the id is given; name, country and server address must come from the inventory. Without
    // a protocol the engine connects over IKEV.
    frankfurt->cityId = 1002;
    connect(ZephProperties::initWithCity(frankfurt, nullptr));
    executor->advance(findTime + dialTime);
    ASSERT_TRUE(recorder->has("connected IKEV"));
    auto details = recorder->last;
    EXPECT_EQ(details->serverAddress, "de-fra-1.vpn.test");
    EXPECT_EQ(details->country, "Germany");
    EXPECT_EQ(details->city->name, "Frankfurt");
    EXPECT_EQ(details->connectionMethod, "City");
}

TEST_F(EngineTest, ALocationTheInventoryLacksIsDialledFromTheGivenObject) {
    // Neither this city id nor PT is in the sample inventory, so the address can only come from
    // the data centre given here.
    auto lisbon = city(3001, "Lisbon", "PT", {dataCenter(31, "pt-lis-1.vpn.test", "10.0.0.31")});
    connect(ZephProperties::initWithCity(lisbon, protocol("UDP")));
    executor->advance(findTime + dialTime);
    ASSERT_TRUE(recorder->has("connected UDP"));
    EXPECT_EQ(recorder->last->serverAddress, "pt-lis-1.vpn.test");
    // The country is unknown: its slug stands for its name.
    EXPECT_EQ(recorder->last->country, "PT");
}

TEST_F(EngineTest, ADedicatedHostIsDialledAsGivenWhereTheResolverPlacesIt) {
    // An empty ip marks a host whose address is not fixed in advance; only its beginning is
    // checked then.
    for (auto [host, ip] : {std::pair<std::string, std::string>{"203.0.113.7", "203.0.113.7"},
                            {"dedicated.vpn.test", ""}}) {
        SCOPED_TRACE(host);
        connect(ZephProperties::initWithDedicatedHostName(host, protocol("IKEV")));
        executor->advance(findTime + dialTime);
        auto details = manager->zephConnectionDetails();
        EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::connected);
        EXPECT_EQ(details->serverAddress, host);
        EXPECT_EQ(details->connectionMethod, "DedicatedHost");
        EXPECT_FALSE(details->country);
        if (!ip.empty())
            EXPECT_EQ(details->serverIp, ip);
        else
            EXPECT_EQ(details->serverIp->rfind("198.1", 0), 0u) << *details->serverIp;
        manager->disconnectVPN();
        executor->advance(disconnectTime);
    }

    // A host the resolver knows: its country and address; with another session scripted on
    // the dedicated address, the connection comes up with the scripted one.
    auto us = std::make_shared<zephcore::ZephCountry>();
    us->country = "us";
    us->name = "United States";
    resolver->setHost("us-ded-1.vpn.test", {us, "198.51.100.20"});
    for (const std::optional<std::string>& other :
         {std::optional<std::string>(), std::optional<std::string>("198.51.100.77")}) {
        // The first pass scripts no address, so the resolver's is expected; in the second the
        // scripted one wins.
        manager->testControl().setDedicatedSessionAddress(other);
        connect(ZephProperties::initWithDedicatedHostName("us-ded-1.vpn.test", protocol("IKEV")));
        executor->advance(findTime + dialTime);
        std::shared_ptr<zephcore::ZephLocation> where;
        manager->getConnectedLocation([&](auto location) { where = location; }, {});
        ASSERT_TRUE(executor->runUntil([&] { return where != nullptr; }));
        ASSERT_TRUE(where->country);
        EXPECT_EQ(where->country->name, "United States");
        EXPECT_EQ(where->ip, other.value_or("198.51.100.20"));
        manager->disconnectVPN();
        executor->advance(disconnectTime);
    }
}

TEST_F(EngineTest, RecommendedLocationIsTheFastestCountryOrWhatTheControlScripts) {
    std::shared_ptr<zephcore::ZephLocation> answer;
    std::optional<platform::Error> failure;
    bool answered = false;
    // Clearing the flag first makes runUntil wait for this call's answer and not take the previous
    // one for it. The variables answer and failure keep their values between calls, and an
    // assertion that fails in here leaves only the lambda.
    auto ask = [&] {
        answered = false;
        manager->getRecommendedLocation(
            [&](auto location) {
                answer = location;
                answered = true;
            },
            [&](auto error) {
                failure = error;
                answered = true;
            });
        ASSERT_TRUE(executor->runUntil([&] { return answered; }));
    };

    ask();
    ASSERT_TRUE(answer && answer->country);
    EXPECT_EQ(answer->country->country, "FR");
    EXPECT_EQ(answer->country->name, "France");
    EXPECT_EQ(answer->country->latency, 15);
    EXPECT_FALSE(answer->city);

    // A scripted location comes back as the same object, in place of the fastest country.
    auto scripted = std::make_shared<zephcore::ZephLocation>();
    scripted->city = city(1001, "Berlin", "DE", {});
    manager->testControl().setRecommendedLocation(scripted);
    ask();
    EXPECT_EQ(answer, scripted);

    manager->testControl().setRecommendedLocationError(platform::Error("ZephSDKErrorDomain", 4242));
    ask();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 4242);

    // With the scripts cleared and no countries left, the engine answers for itself again and
    // reports 5050. The old failure is reset before asking, so that 4242 cannot pass for the new
    // answer.
    manager->testControl().clearRecommendedLocation();
    resolver->setCountries({});
    failure.reset();
    ask();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 5050);
}

TEST_F(EngineTest, ADelegateSetLaterIsToldThatTheEngineIsReadyOnce) {
    // The first recorder was already told in SetUp, where its line was taken, so it stays empty.
    // Setting the same delegate twice must still give a single line.
    auto second = std::make_shared<Recorder>(executor);
    manager->setDelegate(second);
    manager->setDelegate(second);
    executor->runUntilIdle();
    EXPECT_EQ(second->take(), Lines{"initialized"});
    EXPECT_EQ(recorder->take(), Lines{});
}

TEST_F(EngineTest, OnDemandStatusNeedsAConfiguration) {
    std::vector<std::string> outcomes;
    auto update = [&] {
        manager->updateOnDemandVpnStatus([&](auto) { outcomes.push_back("done"); },
                                         [&](auto e) { outcomes.push_back(describe(e)); });
        executor->runUntilIdle();
    };
    // Asked once before and once after the configuration is set, so the outcomes are error 5060
    // and then success, in that order.
    update();
    auto configuration = std::make_shared<ZephOnDemandConfiguration>();
    configuration->onDemandRulesEnabled = true;
    configuration->connectOnDemandMatchDomains = std::vector<std::string>{"example.test"};
    manager->setOnDemandConfiguration(configuration);
    update();
    EXPECT_EQ(outcomes, (Lines{"5060", "done"}));
    EXPECT_EQ(manager->onDemandConfiguration(), configuration);
}

TEST(ZephManagerShared, TheFirstConfigurationCreatesTheProcessManager) {
    // Holds only as long as nothing in this process has created the shared manager, so no test
    // that runs earlier may do so.
    EXPECT_FALSE(ZephManager::sharedInstance());
    ZephEngineSettings settings;
    settings.latencySource = nullptr;
    ZephManager::setSharedInstanceSettings(settings);
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    auto manager = ZephManager::sharedInstanceWithZephConfiguration(configuration);
    ASSERT_TRUE(manager);
    EXPECT_EQ(ZephManager::sharedInstance(), manager);
    EXPECT_EQ(ZephManager::sharedInstanceWithZephConfiguration(configuration), manager);
    EXPECT_EQ(manager->getCurrentVPNStatus(), ZephVPNState::disconnected);
}

// A missing country, a missing city or an empty host name gives a null pointer, not properties
// without a target, so callers have to check the result. Smart connect needs no target and leaves
// the three target fields empty.
TEST(ZephProperties, InitialisersRefuseAMissingTarget) {
    EXPECT_FALSE(ZephProperties::initWithCountry(nullptr, protocol("IKEV")));
    EXPECT_FALSE(ZephProperties::initWithCity(nullptr, nullptr));
    EXPECT_FALSE(ZephProperties::initWithDedicatedHostName("", protocol("IKEV")));
    auto smart = ZephProperties::initWithProtocol(protocol("IPSEC"), {0, 7});
    ASSERT_TRUE(smart);
    EXPECT_EQ(smart->smartConnectTags(), (std::vector<std::int64_t>{0, 7}));
    EXPECT_FALSE(smart->country() || smart->city() || smart->dedicatedHostName());

    // Of the values tried, 1 becomes exclude, while 2 and -1 are refused with a null pointer.
    EXPECT_FALSE(ServerFilter::initWithNasIdentifier("nas-1", 2));
    EXPECT_FALSE(ServerFilter::initWithNasIdentifier("nas-1", -1));
    EXPECT_EQ(ServerFilter::initWithNasIdentifier("nas-1", 1)->filter(),
              ServerFilter::Filter::exclude);
}
