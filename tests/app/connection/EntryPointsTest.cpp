/*
 * Drives the connect entry points and follows each request to its four visible results: the server
 * announced by notification, the properties handed to the engine manager, the answer given to the
 * caller and the last connection stored in the preferences. Most tests use a facade over a
 * scripted manager, so the results can be read right after the call. Two of them skip the connect
 * and inspect the properties alone. The closing kill switch test runs the engine of the base
 * fixture instead, since it needs a real connect and disconnect.
 */
#include "app/locations/ZephBPC.h"
#include "tests/app/connection/ConnectionTestSupport.h"

using namespace connectiontest;

namespace {

using VPNProtocol = PreservedPreferences::VPNProtocol;

// Turns a protocol into text for the tables: "-" means that no protocol object was set, "?" that
// the object has no text. A row can thus expect an absent protocol without a null check.
std::string name(const std::shared_ptr<zephcore::ZephProtocol>& protocol) {
    return protocol ? protocol->protocol.value_or("?") : "-";
}

// The facade over a scripted engine manager that accepts every connect.
class EntryPointsTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        facade = fakeFacade();
    }

    // The servers of the requests announced so far.
    std::vector<std::shared_ptr<ZephBPC::Server>> requested() {
        std::vector<std::shared_ptr<ZephBPC::Server>> servers;
        // Reading does not empty the recorder, so the list grows over a test. A test that makes
        // several requests must compare with the size it had before.
        for (const auto& n : recorder->received())
            if (const auto* server = n.objectAs<std::shared_ptr<ZephBPC::Server>>())
                servers.push_back(*server);
        return servers;
    }

    std::shared_ptr<Zeph> facade;
};

TEST_F(EntryPointsTest, ProtocolOptionsFollowTheProtocolSettings) {
    struct Row {
        bool automatic;
        bool fallback;
        VPNProtocol chosen;
        bool lastSuccessful;
        std::string protocol, secondary, tertiary;
        bool protocolSwitch;
    };
    // With automatic on, the chosen protocol is ignored: no slot is filled and the last successful
    // protocol is used. With automatic off, fallback decides: if it is on, only the first slot is
    // filled and switching is allowed; if it is off, the chosen protocol fills all three slots and
    // switching is disabled, so there is nothing else to switch to.
    const Row rows[] = {
        {true, true, VPNProtocol::TCP, true, "-", "-", "-", false},
        {true, false, VPNProtocol::UDP, true, "-", "-", "-", false},
        {false, true, VPNProtocol::UDP, false, "UDP", "-", "-", true},
        {false, false, VPNProtocol::UDP, false, "UDP", "UDP", "UDP", false},
        {false, false, VPNProtocol::IKEv2, false, "IKEV", "IKEV", "IKEV", false},
    };
    for (const auto& row : rows) {
        preservedPreferences.setAutomaticProtocol(row.automatic);
        preservedPreferences.setConnectToFallback(row.fallback);
        preservedPreferences.setSelectedProtocol(row.chosen);
        auto request = germanyRequest();
        // The request's server is made a city to agree with the properties, which are built from a
        // city below.
        request.server->type = ZephBPC::ServerType::City;
        auto properties =
            facade->configureProperties(zephsdk::ZephProperties::initWithCity(
                                            zephsdktest::city(1001, "Berlin", "DE", {}), nullptr),
                                        request);
        // Labels a failure with the two flags as digits, then the chosen protocol; automatic
        // without fallback begins with 10.
        SCOPED_TRACE(std::to_string(row.automatic) + std::to_string(row.fallback) +
                     std::string(rawValue(row.chosen)));
        EXPECT_EQ(properties->useLastSuccessfulDialedProtocol, row.lastSuccessful);
        EXPECT_EQ(name(properties->protocol), row.protocol);
        EXPECT_EQ(name(properties->secondaryProtocol), row.secondary);
        EXPECT_EQ(name(properties->tertiaryProtocol), row.tertiary);
        EXPECT_EQ(properties->enableProtocolSwitch, row.protocolSwitch);
        if (properties->secondaryProtocol) {
            // Compares the pointers, not the contents: the rows without fallback hold equal
            // protocols in both slots, but not one shared object.
            EXPECT_NE(properties->secondaryProtocol, properties->protocol) << "separate objects";
        }
    }
}

TEST_F(EntryPointsTest, ServerFiltersFollowTheInterfaceAndThePersonalisedServers) {
    // The order is deliberately not sorted: the filters must come out as nas-2, nas-1, just as
    // they were stored.
    appPreferences.setExculdedIdentifiersForSwitchServer({"nas-2", "nas-1"});
    // Ratings are kept per country code. In the filters below, a server rated true gets the value
    // 0 and one rated false the value 1.
    preservedPreferences.setPersonalizeServer(
        PersonalizeServers{{"DE", {{"nas-11", true}, {"nas-12", false}}}});
    struct Row {
        SelectedInterface interface;
        bool personalise;
        std::string code;
        Lines filters; // "identifier value"
    };
    // A switch-server request takes the excluded identifiers, each with the value 1, and leaves
    // the ratings out even though they are enabled. Favorite and Recent take the ratings of the
    // server's code. The last three rows each remove one condition: an interface that uses no
    // ratings, a country without ratings, and ratings switched off.
    const Row rows[] = {
        {SelectedInterface::SwitchServer, true, "DE", {"nas-2 1", "nas-1 1"}},
        {SelectedInterface::Favorite, true, "DE", {"nas-11 0", "nas-12 1"}},
        {SelectedInterface::Recent, true, "DE", {"nas-11 0", "nas-12 1"}},
        {SelectedInterface::Search, true, "DE", {}},
        {SelectedInterface::Favorite, true, "FR", {}},
        {SelectedInterface::Favorite, false, "DE", {}},
    };
    for (const auto& row : rows) {
        preservedPreferences.setEnablePersonaliseServer(row.personalise);
        auto request = germanyRequest();
        request.selectedInterface = row.interface;
        request.server->code = row.code;
        auto properties = facade->configureProperties(
            zephsdk::ZephProperties::initWithCountry(zephsdktest::countryRef("DE"), nullptr),
            request);
        Lines filters;
        for (const auto& filter : properties->serverFilters)
            filters.push_back(filter->nasIdentifier() + " " +
                              std::to_string(static_cast<int>(filter->filter())));
        EXPECT_EQ(filters, row.filters) << rawValue(row.interface) << " " << row.code;
    }

    // A switch-server request with nothing excluded sets an empty list, whatever was rated.
    appPreferences.setExculdedIdentifiersForSwitchServer({});
    auto request = germanyRequest();
    // Personalising is still off from the last row, and the exclusions are now empty, so no source
    // of filters remains.
    request.selectedInterface = SelectedInterface::SwitchServer;
    EXPECT_TRUE(facade
                    ->configureProperties(zephsdk::ZephProperties::initWithCountry(
                                              zephsdktest::countryRef("DE"), nullptr),
                                          request)
                    ->serverFilters.empty());
}

TEST_F(EntryPointsTest, CountriesAndCitiesAreLookedUpThroughTheInventoryAndDialled) {
    struct Row {
        std::string name;
        ZephBPC::ServerPtr server;
        ConnectVia connectVia;
        SelectedInterfaceScreen screen;
        ConnectionInitiatedBy initiatedBy;
        SelectedInterface selectedInterface;
        std::string answer;
        std::string dialled; // "country <slug>", "city <id>" or "-"
    };
    // The first three rows succeed from different places in the app. The last two fail before
    // dialling, one because the inventory returns no country, the other because the id cannot be
    // read as a number, and each has its own error code.
    const Row rows[] = {
        {"countries list", locationtest::countryRow("DE"), ConnectVia::Country,
         SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, SelectedInterface::List,
         "ok", "country DE"},
        {"cities list while searching", locationtest::cityRow("1001"), ConnectVia::City,
         SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, SelectedInterface::Search,
         "ok", "city 1001"},
        {"auto-connect to the last location", locationtest::countryRow("FR"), ConnectVia::Country,
         SelectedInterfaceScreen::None, ConnectionInitiatedBy::AutoConnectOnLaunch,
         SelectedInterface::Recent, "ok", "country FR"},
        {"a country the inventory lacks", locationtest::countryRow("ZZ"), ConnectVia::Country,
         SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, SelectedInterface::List,
         std::to_string(ZephBPC::countryFailedCode), "-"},
        {"a city id that is no number", locationtest::cityRow("berlin"), ConnectVia::City,
         SelectedInterfaceScreen::Location, ConnectionInitiatedBy::User, SelectedInterface::List,
         std::to_string(ZephBPC::cityFailedCode), "-"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto known = row.server->id != "ZZ";
        // The scripted inventory returns whatever is set here, so an unknown country is played by
        // a null pointer. The city stays available in each row, which means that the failure for
        // "berlin" cannot come from the inventory.
        inventory->country =
            known ? locationtest::country(row.server->id, row.server->name) : nullptr;
        inventory->city = locationtest::city(1001, "Berlin", "DE");
        // These three resets keep the rows independent. Without the last one, a failed row would
        // find the connection stored by the row before it.
        fakeManager->connected.clear();
        answers.clear();
        appPreferences.setLastConnection(std::nullopt);
        const auto announcedBefore = requested().size();

        facade->connectToServer(row.server, row.connectVia, row.screen, row.initiatedBy,
                                row.selectedInterface, false, true, answer());

        EXPECT_EQ(answers, Lines{row.answer});
        // The count rises by one in each row, including the failing ones, so the announcement does
        // not depend on the lookup succeeding.
        ASSERT_EQ(requested().size(), announcedBefore + 1);
        // Compares shared pointers, so the announcement must carry the very object that the caller
        // passed in.
        EXPECT_EQ(requested().back(), row.server);
        std::string dialled = "-";
        if (!fakeManager->connected.empty()) {
            const auto& properties = *fakeManager->connected.front();
            // The properties hold either a country or a city here; the city is read only when
            // there is no country.
            dialled = properties.country()
                          ? "country " + properties.country()->country.value_or("?")
                          : "city " + std::to_string(properties.city()->cityId);
        }
        EXPECT_EQ(dialled, row.dialled);
        EXPECT_LE(fakeManager->connected.size(), 1u);
        const auto last = appPreferences.lastConnection();
        if (row.answer != "ok") {
            EXPECT_FALSE(last) << "a failed lookup stores no request";
            continue;
        }
        ASSERT_TRUE(last);
        EXPECT_EQ(last->server->id, row.server->id);
        EXPECT_EQ(last->connectVia, row.connectVia);
        EXPECT_EQ(last->selectedInterfaceScreen, row.screen);
        EXPECT_EQ(last->connectionInitiatedBy, row.initiatedBy);
        EXPECT_EQ(last->selectedInterface, row.selectedInterface);
        // Expects a stored text that is empty. An absent identifier would not compare equal to it.
        EXPECT_EQ(last->nasIdentifier, "");
    }
    // ZZ was asked for and came back null, whereas "berlin" is missing from the cities: an id that
    // is not a number is turned down before the inventory is asked. The two city rows therefore
    // lead to a single question, for 1001.
    EXPECT_EQ(inventory->askedCountries, (Lines{"DE", "FR", "ZZ"}));
    EXPECT_EQ(inventory->askedCities, std::vector<std::int64_t>{1001});
}

TEST_F(EntryPointsTest, DedicatedIpDialsItsHostOverIKEv2Only) {
    auto dedicated = std::make_shared<ZephBPC::Server>("US", "United States",
                                                       ZephBPC::ServerType::DedicatedIp, "US");
    dedicated->host = "dedicated.vpn.test";
    // Automatic off with TCP chosen leaves a dedicated address without a usable protocol, which
    // the first call below must report.
    preservedPreferences.setAutomaticProtocol(false);
    preservedPreferences.setSelectedProtocol(VPNProtocol::TCP);

    facade->connectToServer(dedicated, ConnectVia::DedicatedIp, SelectedInterfaceScreen::Location,
                            ConnectionInitiatedBy::User, SelectedInterface::DedicatedIp, false,
                            true, answer());
    // The refusal is answered with code 1111 and nothing is dialled, but the request has already
    // been announced.
    EXPECT_EQ(answers, Lines{"1111"});
    EXPECT_TRUE(fakeManager->connected.empty());
    EXPECT_EQ(requested().size(), 1u);

    // The dedicated-protocol alert forces IKEv2.
    facade->connectToServer(dedicated, ConnectVia::DedicatedIp, SelectedInterfaceScreen::Location,
                            ConnectionInitiatedBy::User, SelectedInterface::DedicatedIp, true, true,
                            answer());
    EXPECT_EQ(answers, (Lines{"1111", "ok"}));
    ASSERT_EQ(fakeManager->connected.size(), 1u);
    const auto& properties = *fakeManager->connected[0];
    EXPECT_EQ(properties.dedicatedHostName(), "dedicated.vpn.test");
    EXPECT_EQ(name(properties.protocol), "IKEV");
    // The preferences still say TCP, so IKEv2 comes from the force argument alone. Neither
    // protocol switching nor the last successful protocol may lead away from it.
    EXPECT_FALSE(properties.enableProtocolSwitch);
    EXPECT_FALSE(properties.useLastSuccessfulDialedProtocol);
    EXPECT_EQ(appPreferences.lastConnection()->connectVia, ConnectVia::DedicatedIp);

    struct Row {
        bool automatic;
        bool force;
        VPNProtocol chosen;
        std::string protocol;
    };
    // One of three conditions is enough for IKEv2: automatic is on, the argument forces it, or it
    // is the chosen protocol. The first and third rows show the first two overriding another
    // choice; the last two rows meet none of them and get no protocol.
    for (const Row& row :
         {Row{true, false, VPNProtocol::UDP, "IKEV"}, Row{false, false, VPNProtocol::IKEv2, "IKEV"},
          Row{false, true, VPNProtocol::IPSec, "IKEV"}, Row{false, false, VPNProtocol::IPSec, "-"},
          Row{false, false, VPNProtocol::UDP, "-"}}) {
        preservedPreferences.setAutomaticProtocol(row.automatic);
        preservedPreferences.setSelectedProtocol(row.chosen);
        EXPECT_EQ(name(facade->protocolForConnection(row.force)), row.protocol);
    }
}

TEST_F(EntryPointsTest, SmartConnectDialsIpsecWithTheTwoTagsToTheRecommendedServer) {
    facade->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Topbar,
                         ConnectionInitiatedBy::User, SelectedInterface::Recommended, true,
                         answer());
    ASSERT_EQ(requested().size(), 1u);
    // Without a recommendation, the announced server is a blank one whose type alone marks it as
    // the fastest server.
    const auto announced = requested()[0];
    EXPECT_EQ(announced->id, "");
    EXPECT_EQ(announced->name, "");
    EXPECT_EQ(announced->code, "");
    EXPECT_EQ(announced->type, ZephBPC::ServerType::FastestServer);
    ASSERT_EQ(fakeManager->connected.size(), 1u);
    // No protocol preference is set in this test; smart connect must bring IPSEC and the two tags
    // by itself.
    EXPECT_EQ(name(fakeManager->connected[0]->protocol), "IPSEC");
    EXPECT_EQ(fakeManager->connected[0]->smartConnectTags(), (std::vector<std::int64_t>{0, 7}));
    EXPECT_TRUE(fakeManager->connected[0]->serverFilters.empty());

    // With a recommendation, its id serves as id and code.
    appPreferences.setRecommendedServer(
        std::make_shared<ZephBPC::Server>("1001", "Berlin", ZephBPC::ServerType::City, "DE"));
    facade->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Dashboard,
                         ConnectionInitiatedBy::AutoConnectOnLaunch,
                         SelectedInterface::SmartConnect, true, answer());
    const auto last = appPreferences.lastConnection();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->server->id, "1001");
    // The recommendation's own code was DE, so 1001 here proves that the id replaced it, while the
    // name is carried over unchanged.
    EXPECT_EQ(last->server->code, "1001");
    EXPECT_EQ(last->server->name, "Berlin");
    EXPECT_EQ(last->connectionInitiatedBy, ConnectionInitiatedBy::AutoConnectOnLaunch);
    EXPECT_EQ(last->nasIdentifier, "");
    EXPECT_EQ(answers, (Lines{"ok", "ok"}));
}

TEST_F(EntryPointsTest, AFastestServerRowConnectsThroughSmartConnectAnnouncedOnce) {
    auto fastest = std::make_shared<ZephBPC::Server>("fastest", "Fastest Server",
                                                     ZephBPC::ServerType::FastestServer, "");
    facade->connectToServer(fastest, ConnectVia::SmartConnect, SelectedInterfaceScreen::Location,
                            ConnectionInitiatedBy::User, SelectedInterface::SmartConnect, false,
                            true, answer());
    ASSERT_EQ(requested().size(), 1u);
    // The row itself is announced, as the same object. The count of one above shows that passing
    // the request on to smart connect does not announce it a second time.
    EXPECT_EQ(requested()[0], fastest);
    ASSERT_EQ(fakeManager->connected.size(), 1u);
    EXPECT_EQ(fakeManager->connected[0]->smartConnectTags(), (std::vector<std::int64_t>{0, 7}));
    EXPECT_EQ(answers, Lines{"ok"});
    // The stored server keeps the id of the row, not the blank id that a direct smart connect uses
    // without a recommendation.
    EXPECT_EQ(appPreferences.lastConnection()->server->id, "fastest");
}

TEST_F(EntryPointsTest, TheConnectEventGoesOutBeforeTheAnswer) {
    Lines order;
    facade->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Topbar,
                         ConnectionInitiatedBy::User, SelectedInterface::Recommended, true,
                         [&](std::optional<platform::Error>) {
                             // The events are read inside the completion, so the list shows what
                             // had gone out by the time of the answer. An event sent later would
                             // be missing, leaving only "answer", and a completion that never ran
                             // would leave the list empty.
                             for (const auto& name : eventNames())
                                 order.push_back(name);
                             order.push_back("answer");
                         });
    EXPECT_EQ(order, (Lines{"app_connect", "answer"}));
}

} // namespace

namespace {

TEST_F(EntryPointsTest, TheAccountModelsReachTheFacadeAsZephControl) {
    // The calls go through the narrower interface, whose connect methods take the selected
    // interface before the connect route, while the facade's own overloads take it after the
    // initiator. Checking the stored fields shows that each argument lands in its place.
    std::shared_ptr<ZephControl> control = facade;
    fakeManager->status = zephsdk::ZephVPNState::connecting;
    EXPECT_EQ(control->getCurrentVPNStatus(), zephsdk::ZephVPNState::connecting);
    control->setZephCredential(zephsdk::ZephCredential::initWithUsername("u", "p"));
    EXPECT_EQ(fakeManager->credential->username(), "u");
    control->disconnectVPN();
    EXPECT_EQ(fakeManager->calls, Lines{"disconnect"});

    // Undoes the connecting state set above, so that the connects start from a manager that is
    // idle.
    fakeManager->status = zephsdk::ZephVPNState::disconnected;
    control->smartConnect(SelectedInterface::SmartConnect, ConnectVia::SmartConnect,
                          SelectedInterfaceScreen::None, ConnectionInitiatedBy::AutoConnectOnLaunch,
                          true, answer());
    auto last = appPreferences.lastConnection();
    EXPECT_EQ(last->selectedInterface, SelectedInterface::SmartConnect);
    EXPECT_EQ(last->selectedInterfaceScreen, SelectedInterfaceScreen::None);
    EXPECT_EQ(last->connectionInitiatedBy, ConnectionInitiatedBy::AutoConnectOnLaunch);

    auto dedicated =
        std::make_shared<ZephBPC::Server>("US", "US", ZephBPC::ServerType::DedicatedIp, "US");
    dedicated->host = "dedicated.vpn.test";
    // This overload has no argument to force IKEv2, unlike the one used for the dedicated address
    // earlier.
    control->connectToServer(dedicated, SelectedInterface::DedicatedIp, ConnectVia::DedicatedIp,
                             SelectedInterfaceScreen::None,
                             ConnectionInitiatedBy::AutoConnectOnLaunch, true, answer());
    EXPECT_EQ(answers, (Lines{"ok", "ok"}));
    EXPECT_EQ(appPreferences.lastConnection()->selectedInterface, SelectedInterface::DedicatedIp);
}

TEST_F(ConnectionTest, ALogoutSwitchesTheKillSwitchOffOnce) {
    preservedPreferences.setEnableIKS(true);
    startEngine();
    executor->advance(300ms);
    connectToGermany();
    runUntilConnected();
    // Taking the list also empties it, so the check at the end sees only what happened after the
    // connection was made.
    EXPECT_EQ(firewall->take(), Lines{"enable"});

    // The logout switches it off and signs out; the disconnect that follows leaves it alone.
    zeph->disableKillSwitch();
    // The disconnect is only requested here and finishes when the time is advanced, after the user
    // has been cleared. Its handling thus meets a signed-out user with the kill switch already
    // off; a second "disable" in the list would mean that it acted again.
    zeph->disconnectVPN();
    user.clearOnLogout();
    executor->advance(disconnectTime);
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
}

} // namespace
