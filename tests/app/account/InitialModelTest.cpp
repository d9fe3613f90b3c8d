/*
 * Drives InitialModel, the startup logic of the app, through real notifications, stored
 * preferences and HTTP replies, and checks what it tells its delegate and alerts. A test normally
 * prepares preferences, builds a model with makeModel, lets requests finish with settle, then
 * triggers one event and drains the main executor before it looks at the recorders. Preferences
 * are shared state: AppPreferences(), User() and PreservedPreferences() are created afresh at each
 * use, yet a value set through one instance is read back through another. Order therefore matters,
 * since the version check at the model's start stores an offer of its own and would overwrite one
 * prepared earlier.
 */
#include "app/account/InitialModel.h"
#include "app/account/SwitchAccountModel.h"
#include "app/connection/ConnectionInfo.h"
#include "app/locations/ZephBPC.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/support/SessionBusTest.h"

#include <sstream>
#include <thread>

using namespace accounttest;
using namespace std::chrono_literals;
using platform::json::Json;
using Kind = InitialModel::Status::Kind;

namespace {

// Keeps each status in the order told, so a test can check the last one, or clear the list first
// and require exactly one. A cleared list that stays empty is how the tables show that an event
// was ignored.
class RecordingDelegate : public InitialModel::Delegate {
public:
    void initialModelStatusChanged(const InitialModel::Status& status) override {
        statuses.push_back(status);
    }
    void miniaturizeWindow() override { ++miniaturized; }
    std::vector<InitialModel::Status> statuses;
    int miniaturized = 0;
};

// Flattens each alert into one line of text so that order, kind and the interesting arguments are
// compared together. The source of an expired alert appears as its enum number, which is why a row
// below expects "expired 0"; the user, preferences and tracker are not recorded.
class RecordingAlerts : public AccountAlerts {
public:
    void showAccountExpired(User, PreservedPreferences, AccountAlertSource source,
                            EventTracker) override {
        shown.push_back("expired " + std::to_string(int(source)));
    }
    void showAccountDisabled(PreservedPreferences) override { shown.push_back("disabled"); }
    void showGracePeriod(const std::string& gateway, const std::string& via) override {
        shown.push_back("grace " + gateway + " " + via);
    }
    std::vector<std::string> shown;
};

// Answers inside the call itself, so a lookup adds no waiting of its own. Resetting name to
// nullopt plays a country that cannot be found.
class FakeCountries : public CountryLookup {
public:
    void getCountryName(const std::shared_ptr<ZephBPC::Server>& server,
                        std::function<void(std::optional<std::string>)> completion) override {
        asked.push_back(server->id);
        completion(name);
    }
    std::optional<std::string> name = "United States";
    std::vector<std::string> asked;
};

// The recorders are members, and GoogleTest builds a new fixture object for each test, so they
// start empty each time. They are shared pointers because the model is handed the same objects the
// test inspects.
class Startup : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        testsupport::ensureCoreApplication();
    }

    // The model, once the version check it starts with has been answered: a reply still on its
    // way would land in the middle of the test's own steps.
    std::shared_ptr<InitialModel> makeModel() {
        // The observer has to be in place before create, which starts the check; registered later,
        // it could miss the reply and the wait below would have nothing to end it.
        bool answered = false;
        auto observer = platform::NotificationCenter::defaultCenter().addObserver(
            VelmoraService::versionCheckApiRespondedNotification,
            [&](const platform::Notification&) { answered = true; });
        auto model = InitialModel::create({AppPreferences(), User(), zeph, countries,
                                           PreservedPreferences(), networking, alerts});
        // The delegate is attached only after create returns, so anything told during construction
        // is not recorded.
        model->setDelegate(delegate);
        runUntil([&] { return answered; });
        return model;
    }

    // Signing in comes last because it announces the change: whoever reacts to it already finds
    // the user name, UUID and client id in place.
    void signInAsDemo(const std::string& vpnUsername = "velmora-demo") {
        User user;
        user.setVpnUsername(vpnUsername);
        user.setUuid("0c7a5e1e-5d2b-4a8e-9d43-7f3e2b1a9c01");
        user.setClientId(4242);
        user.setLoggedIn(true);
    }

    // Writes the offer straight into the preferences without asking the server. Two empty strings
    // stand for no offer, which is how a table row is reset.
    void storeOffer(const std::string& available, const std::string& forced) {
        AppPreferences().setUpdateAvailable({available, forced, "https://www.velmora.test/n"});
    }

    // Runs the main executor until the outstanding requests of the model are answered.
    void settle() {
        // The predicate never holds, so the full 300 ms are spent on replies still on their way;
        // returning at the first idle moment would miss them. The second call then runs what those
        // replies queued.
        executor->runUntil([] { return false; }, 300ms);
        executor->runUntilIdle();
    }

    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<FakeCountries> countries = std::make_shared<FakeCountries>();
};

} // namespace

TEST(VersionVerdict, NumericComparison) {
    // Parts compare as numbers: for "2.0.10" against "2.0.9" the third parts give 10 > 9, so 1,
    // where a text comparison would put "1" before "9" and say the opposite. Leading zeros do not
    // count ("00" equals "0"), and a letter after equal numbers decides the order ("1b" after
    // "1a").
    const std::tuple<const char*, const char*, int> cases[] = {
        {"2.0.10", "2.0.9", 1},
        {"2.0.9", "2.0.9", 0},
        {"1.10", "1.9", 1},
        {"", "1.0", -1},
        {"2.00.1", "2.0.1", 0},
        {"2.0.1b", "2.0.1a", 1},
        {"", "0", 0},
        // Missing parts count as 0: more parts of zeros name the same version.
        {"2.0", "2.0.0", 0},
        {"4.2.0.0", "4.2.0", 0},
        {"4.2.0.", "4.2", 0},
        {"4..2", "4.0.2", 0},
        {"4.2.0.1", "4.2.0", 1},
        {"4.2", "4.2.0.1", -1},
        {"4.10", "4.9.9.9", 1},
    };
    for (const auto& [a, b, order] : cases) {
        EXPECT_EQ(compareVersions(a, b), order) << a << " vs " << b;
        // Swapping the arguments must flip the sign, so each row also covers the other side being
        // shorter, empty or older, and equal versions must stay at 0 both ways.
        EXPECT_EQ(compareVersions(b, a), -order) << b << " vs " << a;
    }
}

TEST_F(Startup, VersionVerdictTable) {
    // Fixes the running version at 2.0.9 for this table. The bundle has to be replaced before
    // updateStatus is called, since the running version is not among its arguments.
    auto values = networkInfo();
    values["CFBundleShortVersionString"] = std::string("2.0.9");
    useBundle(values, {resources.path()});
    // The third value is 2 for no update, 0 for an optional one and 1 for a forced one. The offer
    // is weighed first: "2.0.9" with forced "9.9.9" gives 2 because nothing newer is on offer.
    // Only for a newer offer does the forced version count, and it forces when it is equal to or
    // newer than the running one: for "2.0.10", forced "2.0.8" gives 0 and "2.0.9" gives 1.
    const std::tuple<const char*, const char*, int> cases[] = {
        {"2.0.9", "9.9.9", 2},   // equal: up to date, whatever the forced version
        {"2.0.10", "1.0", 0},    // numerically newer, forced older: optional
        {"2.0.10", "2.0.9", 1},  // forced equal to the running version
        {"2.0.10", "2.0.8", 0},  // forced older
        {"2.0.10", "2.0.10", 1}, // forced newer
        {"", "", 2},             // empty
        {"2.0.8", "3.0", 2},     // older offer
        {"2.0.9.0", "2.0.9", 2}, // the running version written with more parts
        {"2.0.9.1", "2.0.9.0", 1},
    };
    for (const auto& [available, forced, verdict] : cases)
        EXPECT_EQ(updateStatus(available, forced), verdict) << available << " / " << forced;
}

TEST_F(Startup, StartupStatusAndTheDedicatedIpFlow) {
    // This model is a temporary and is released at the end of the statement, so it does not react
    // to the sign-in that follows.
    EXPECT_EQ(makeModel()->startupStatus(), InitialModel::Status{Kind::LoggedOut});

    signInAsDemo();
    auto model = makeModel();
    settle();
    EXPECT_EQ(model->startupStatus(), InitialModel::Status{Kind::LoggedIn});
    // Nothing here asks for the dedicated IP: a model created for a signed-in user fetches it by
    // itself.
    runUntil([&] { return PreservedPreferences().dedicatedServer() != nullptr; });
    auto server = PreservedPreferences().dedicatedServer();
    EXPECT_EQ(server->id, "us");
    EXPECT_EQ(server->code, "us");
    EXPECT_EQ(server->type, ZephBPC::ServerType::DedicatedIp);
    EXPECT_EQ(server->ip, "198.51.100.20");
    EXPECT_EQ(server->host, "us-ded-1.velmora.test");
    EXPECT_EQ(server->name, "United States");
    EXPECT_EQ(countries->asked.back(), "us");
    const Json query = queryOf("/user/dedicatedipdetail");
    expectCommonParameters(query);
    EXPECT_EQ(query["username"], "velmora-demo");

    // A country the inventory does not know: named after its host; a stored error is cleared.
    PreservedPreferences().setDedicatedIpApiError(platform::Error("VelmoraError", 404, "x"));
    countries->name.reset();
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    executor->runUntilIdle();
    // The stored error doubles as the signal that the new reply was handled. Waiting for the
    // server would not do, because the one from the first fetch is still stored.
    runUntil([&] { return !PreservedPreferences().dedicatedIpApiError(); });
    EXPECT_EQ(PreservedPreferences().dedicatedServer()->name, "us-ded-1.velmora.test");

    // An account without a dedicated IP: the error is kept, the server left as it was.
    User().setVpnUsername("velmora-second");
    // Puts back the server from the first fetch, so the address checked below can only survive if
    // the failed fetch leaves it alone.
    PreservedPreferences().setDedicatedServer(server);
    model->fetchDedicatedIpDetail();
    runUntil([&] { return PreservedPreferences().dedicatedIpApiError().has_value(); });
    EXPECT_EQ(PreservedPreferences().dedicatedIpApiError()->code, 404);
    EXPECT_EQ(PreservedPreferences().dedicatedServer()->ip, "198.51.100.20");

    // A forced update comes first, whatever the sign-in state.
    storeOffer("9.0.0", "9.0.0");
    EXPECT_EQ(model->startupStatus(), (InitialModel::Status{Kind::ForceUpdateAvailable, "9.0.0",
                                                            "https://www.velmora.test/n"}));
}

TEST_F(Startup, DataStoreChangeForcesLogout) {
    auto model = makeModel();
    // First launch: the bundle's version (4) is stored, nothing changes.
    EXPECT_FALSE(model->checkDataStoreVersion());
    EXPECT_EQ(defaults().integerForKey(AppPreferences::key("dataStoreVersion")), 4);

    signInAsDemo();
    // The stored 3 differs from the bundle's 4, which is what forces the logout. The check stores
    // 4 again, so the next call returns false; otherwise each launch would sign the user out anew.
    AppPreferences().setDataStoreVersion(3);
    EXPECT_TRUE(model->checkDataStoreVersion());
    executor->runUntilIdle();
    EXPECT_FALSE(User().loggedIn());
    EXPECT_EQ(User().vpnUsername(), std::nullopt);
    EXPECT_EQ(AppPreferences().dataStoreVersion(), 4);
    EXPECT_FALSE(model->checkDataStoreVersion());
    ASSERT_FALSE(delegate->statuses.empty());
    EXPECT_EQ(delegate->statuses.back(), InitialModel::Status{Kind::LoggedOut});
}

TEST_F(Startup, StateChanges) {
    struct Case {
        const char* offer; // available version; the forced version is "2.0.0" or the offer
        bool forced;
        std::int64_t state;
        bool manual;
        std::optional<Kind> told;
    };
    // The running version is 2.5.0, so an offer of "2.5.0" is no update even in state 5. State 5
    // tells both optional and forced updates, state 3 only a forced one after a manual
    // disconnection, and state 1 none. In state 0 a pending forced update is answered with
    // LoggedIn, although this test signs nobody in.
    const Case cases[] = {
        {"2.5.0", false, 0, false, std::nullopt},
        {"9.0.0", true, 0, false, Kind::LoggedIn},
        {"9.0.0", false, 0, false, std::nullopt},
        {"9.0.0", false, 5, false, Kind::UpdateAvailable},
        {"9.0.0", true, 5, false, Kind::ForceUpdateAvailable},
        {"2.5.0", false, 5, false, std::nullopt},
        {"9.0.0", true, 3, true, Kind::ForceUpdateAvailable},
        {"9.0.0", true, 3, false, std::nullopt},
        {"9.0.0", false, 3, true, std::nullopt},
        {"9.0.0", true, 1, true, std::nullopt},
    };
    auto model = makeModel();
    settle();
    for (const auto& c : cases) {
        // An optional row uses forced version "2.0.0", older than the running 2.5.0; a forced row
        // names the offer itself as the forced version.
        storeOffer(c.offer, c.forced ? c.offer : "2.0.0");
        delegate->statuses.clear();
        model->handleStateChange(c.state, c.manual);
        if (!c.told) {
            EXPECT_TRUE(delegate->statuses.empty()) << c.offer << " state " << c.state;
            continue;
        }
        ASSERT_EQ(delegate->statuses.size(), 1u) << c.offer << " state " << c.state;
        EXPECT_EQ(delegate->statuses[0].kind, *c.told);
        if (*c.told != Kind::LoggedIn) {
            EXPECT_EQ(delegate->statuses[0].version, c.offer);
        }
    }
    // Connected after an auto-connect on launch miniaturises the window.
    AppPreferences().setLastConnection(AppPreferences::LastConnection{
        SelectedInterface::Recommended, ConnectVia::Country, SelectedInterfaceScreen::None,
        ConnectionInitiatedBy::AutoConnectOnLaunch, storetest::server("US"), std::nullopt});
    // The count of 1 also proves that the state 0 rows above did not miniaturise the window: the
    // stored last connection makes the difference.
    model->handleStateChange(0, false);
    EXPECT_EQ(delegate->miniaturized, 1);
}

TEST_F(Startup, ConnectionStatesReachTheModelOnTheMainExecutor) {
    auto model = makeModel();
    settle();
    storeOffer("9.0.0", "9.0.0");
    // Puts the service into the logging-out state, which the disconnection below must end.
    // Statuses caused by this step are cleared before the real check.
    VelmoraService::logoutAlertResponse(1000, nullptr, User(), ErrorSender(), EventTracker());
    ASSERT_TRUE(VelmoraService::isLoggingOut());
    executor->runUntilIdle();
    delegate->statuses.clear();

    ConnectionInfo disconnected;
    disconnected.state = ZephConnectionState::Disconnected;
    disconnected.manualDisconnection = true;
    // Joining the thread guarantees that the post has returned, so an empty list afterwards means
    // the model queued the work instead of running it on the posting thread.
    std::thread([&] {
        platform::NotificationCenter::defaultCenter().post("ZephVPNStateNotification",
                                                           disconnected);
    }).join();
    EXPECT_TRUE(delegate->statuses.empty()) << "not before the main executor runs";
    executor->runUntilIdle();
    ASSERT_EQ(delegate->statuses.size(), 1u);
    EXPECT_EQ(delegate->statuses[0].kind, Kind::ForceUpdateAvailable);
    EXPECT_FALSE(VelmoraService::isLoggingOut());
}

TEST_F(Startup, VersionRepliesBecomeStatuses) {
    struct Case {
        const char* live;
        const char* forced;
        bool silent;
        bool automatic;
        zephsdk::ZephVPNState engine;
        std::optional<Kind> told;
    };
    using E = zephsdk::ZephVPNState;
    // A silent check tells of an optional update only when automatic checking is on; a visible one
    // tells regardless, and is also the only kind to say AppUptoDate. With a forced update the
    // engine matters too: silent while connected tells nothing, visible while connecting gives
    // ForceUpdateAvailableAndConnected.
    const Case cases[] = {
        {"2.6.0", "1.0", true, true, E::disconnected, Kind::UpdateAvailable},
        {"2.6.0", "1.0", true, false, E::disconnected, std::nullopt},
        {"2.6.0", "1.0", false, false, E::disconnected, Kind::UpdateAvailable},
        {"2.5.0", "1.0", true, true, E::disconnected, std::nullopt},
        {"2.5.0", "1.0", false, true, E::disconnected, Kind::AppUptoDate},
        {"2.6.0", "2.6.0", true, true, E::disconnected, Kind::ForceUpdateAvailable},
        {"2.6.0", "2.6.0", true, true, E::connected, std::nullopt},
        {"2.6.0", "2.6.0", false, true, E::connecting, Kind::ForceUpdateAvailableAndConnected},
    };
    auto model = makeModel();
    settle();
    int replies = 0;
    auto counter = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoraService::versionCheckApiRespondedNotification,
        [&](const platform::Notification&) { ++replies; });
    for (const auto& c : cases) {
        PreservedPreferences().setAutomaticallyCheckForUpdate(c.automatic);
        zeph->status = c.engine;
        delegate->statuses.clear();
        tracking->sent.clear();
        accounts().setVersionOffer(Json{{"live_version", c.live},
                                        {"forced_version", c.forced},
                                        {"release_notes_url", "https://www.velmora.test/n"}});
        // Taken before the request, so the wait ends on this row's reply and not on one already
        // counted.
        const int before = replies;
        VelmoraService::checkForUpdate(c.silent, AppPreferences(), *networking);
        runUntil([&] { return replies > before; });
        executor->runUntilIdle();
        if (c.told) {
            ASSERT_EQ(delegate->statuses.size(), 1u) << c.live << " " << c.silent;
            EXPECT_EQ(delegate->statuses[0].kind, *c.told) << c.live << " " << c.silent;
        } else {
            EXPECT_TRUE(delegate->statuses.empty()) << c.live << " " << c.silent;
        }
        const auto tracked = events("app_update_available");
        // Tracking follows the offer and not what the user sees: rows that tell the delegate
        // nothing still send one event if the version is newer than 2.5.0.
        EXPECT_EQ(tracked.size(), std::string(c.live) == "2.5.0" ? 0u : 1u);
        if (!tracked.empty()) {
            EXPECT_EQ(tracked[0].properties, (Json{{"current", "2.5.0"},
                                                   {"available", c.live},
                                                   {"forced", std::string(c.forced) == c.live},
                                                   {"auto_update", c.automatic}}));
        }
    }
    // A visible check that got no answer.
    delegate->statuses.clear();
    platform::NotificationCenter::defaultCenter().post(
        VelmoraService::versionCheckApiFailedNotification);
    executor->runUntilIdle();
    ASSERT_EQ(delegate->statuses.size(), 1u);
    EXPECT_EQ(delegate->statuses[0].kind, Kind::UpdateCheckFailed);
}

// The connects made, as text.
static std::vector<std::string> described(const std::vector<FakeZephControl::Connect>& connects) {
    std::vector<std::string> lines;
    for (const auto& connect : connects) {
        std::ostringstream line;
        line << connect;
        lines.push_back(line.str());
    }
    return lines;
}

TEST_F(Startup, AutoConnectOnLaunch) {
    using Via = PreservedPreferences::AutoConnectVia;
    // prepare runs once the model has settled and before the engine reports ready; the three lists
    // are what must have happened after that.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::vector<std::string> calls;
        std::vector<std::string> connects;
        std::vector<std::string> alerts;
    };
    const std::vector<std::string> refreshed{"updateRecommendedLocation"};
    const auto askedFor = [](Via via) {
        PreservedPreferences().setReconnectOnLaunch(true);
        PreservedPreferences().setAutoConnectVia(via);
    };
    const auto lyon =
        std::make_shared<ZephBPC::Server>("7", "Lyon", ZephBPC::ServerType::City, "FR");
    const auto dedicated =
        std::make_shared<ZephBPC::Server>("us", "US", ZephBPC::ServerType::DedicatedIp, "us");
    // Automatic selection falls back to smart connect without a recommended server, but last
    // connected without recents connects to nothing. A refused connect is still recorded, and its
    // error picks the alert: UserStatus 701 gives expired, UserStatus 533 disabled, and Connection
    // -1002 none.
    const Case cases[] = {
        {"not asked for: only the recommended location", [] {}, refreshed, {}, {}},
        {"no recommended server: smart connect",
         [&] { askedFor(Via::AutoSelect); },
         refreshed,
         {"{smart connect, SmartConnect, SmartConnect, None, AutoConnectOnLaunch, check}"},
         {}},
        {"the recommended server",
         [&] {
             askedFor(Via::AutoSelect);
             AppPreferences().setRecommendedServer(storetest::server("DE"));
         },
         refreshed,
         {"{Name DE, Recommended, Country, None, AutoConnectOnLaunch, check}"},
         {}},
        {"last connected without recents",
         [&] { askedFor(Via::LastConnected); },
         refreshed,
         {},
         {}},
        {"last connected",
         [&] {
             askedFor(Via::LastConnected);
             PreservedPreferences().setRecents({lyon});
         },
         refreshed,
         {"{Lyon, Recent, City, None, AutoConnectOnLaunch, check}"},
         {}},
        {"a chosen location, refused: account expired",
         [&] {
             askedFor(Via::Location);
             PreservedPreferences().setAutoConnectServer(dedicated);
             zeph->connectError = platform::Error("UserStatus", 701, "expired");
         },
         refreshed,
         {"{US, List, DedicatedIp, None, AutoConnectOnLaunch, check}"},
         {"expired 0"}},
        {"refused: account disabled",
         [&] {
             askedFor(Via::AutoSelect);
             zeph->connectError = platform::Error("UserStatus", 533, "disabled");
         },
         refreshed,
         {"{smart connect, SmartConnect, SmartConnect, None, AutoConnectOnLaunch, check}"},
         {"disabled"}},
        {"refused otherwise: no alert",
         [&] {
             askedFor(Via::AutoSelect);
             zeph->connectError = platform::Error("Connection", -1002, "same");
         },
         refreshed,
         {"{smart connect, SmartConnect, SmartConnect, None, AutoConnectOnLaunch, check}"},
         {}},
        {"a live connection: neither refresh nor connect",
         [&] {
             askedFor(Via::AutoSelect);
             zeph->status = zephsdk::ZephVPNState::connected;
         },
         {},
         {},
         {}},
        {"a forced update pending: no connect",
         [&] {
             askedFor(Via::AutoSelect);
             storeOffer("9.0.0", "9.0.0");
         },
         refreshed,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Preferences and fakes outlive a row, so each starts from a clean state. Without this the
        // recommended DE server of the third row would replace the smart connect expected in later
        // ones.
        PreservedPreferences().setReconnectOnLaunch(false);
        PreservedPreferences().setAutoConnectVia(Via::AutoSelect);
        PreservedPreferences().setRecents({});
        PreservedPreferences().setAutoConnectServer(nullptr);
        AppPreferences().setRecommendedServer(nullptr);
        storeOffer("", "");
        zeph->status = zephsdk::ZephVPNState::disconnected;
        zeph->connectError.reset();
        alerts->shown.clear();
        // Each row needs a new model, because one model connects on launch at most once.
        auto model = makeModel();
        settle();
        // After the start's version check, which stores its own offer.
        c.prepare();
        zeph->calls.clear();
        EXPECT_TRUE(zeph->connects.empty()) << "nothing before the engine is ready";

        // The engine reports from its own thread; the model handles it on the main executor.
        std::thread([] {
            platform::NotificationCenter::defaultCenter().post("ZephSDKInitialized");
        }).join();
        EXPECT_TRUE(zeph->calls.empty());
        executor->runUntilIdle();
        EXPECT_EQ(zeph->calls, c.calls);
        EXPECT_EQ(described(zeph->connects), c.connects);
        EXPECT_EQ(alerts->shown, c.alerts);
        // The next row requires an empty list before its engine is ready.
        zeph->connects.clear();
    }
}

TEST_F(Startup, AnEngineReadyBeforeTheModelStillConnectsOnLaunchAndOnlyOnce) {
    PreservedPreferences().setReconnectOnLaunch(true);
    // The engine told its delegate while the interface was still being built: the signal went
    // out before the model observed it.
    zeph->initialized = true;
    auto model = makeModel();
    settle();
    // No signal has been posted yet, so the model must have noticed the ready engine by itself.
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"updateRecommendedLocation"});
    ASSERT_EQ(zeph->connects.size(), 1u);
    EXPECT_EQ(zeph->connects[0].initiatedBy, ConnectionInitiatedBy::AutoConnectOnLaunch);

    // The signal arriving after all, or again, starts nothing more.
    for (int i = 0; i < 2; ++i)
        platform::NotificationCenter::defaultCenter().post("ZephSDKInitialized");
    executor->runUntilIdle();
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"updateRecommendedLocation"});
    EXPECT_EQ(zeph->connects.size(), 1u);
}

TEST_F(Startup, SignInShowsTheGracePeriodAndRefreshesEveryEightHours) {
    auto model = makeModel();
    settle();
    auto checks = [&] { return service.requests("POST", "/gateway/rollout/checkupdate").size(); };
    const auto atStart = checks();
    EXPECT_GE(atStart, 1u);

    Json profile = Json::parse(R"({
        "client_name": "", "email": "demo@velmora.test", "phone_number": "",
        "signup_date": "2024-01-05", "billing_cycle": "Monthly", "expiry_date": "2027-01-31",
        "billing_plan": "", "status": "active", "grace_period_expiry": "", "grace_period": 1,
        "days_remaining": 3, "desired_outcome": 0, "renewal_invoice_generated": 0,
        "client_type": "paid", "hosting_id": "881",
        "payment_gateway": {"name": "stripe", "recurring_gateway": 1, "auto_recurring": 1},
        "referral_link": ""})");
    // The profile must be in place before the sign-in, which makes the model fetch it. Its
    // grace_period of 1 leads to the alert, and the gateway name "stripe" is the first part of the
    // expected text.
    gateway().setBody("/user/profile", profile);
    signInAsDemo(); // posts the sign-in change
    executor->runUntilIdle();
    ASSERT_FALSE(delegate->statuses.empty());
    EXPECT_EQ(delegate->statuses.back(), InitialModel::Status{Kind::LoggedIn});
    runUntil([&] { return !alerts->shown.empty(); });
    EXPECT_EQ(alerts->shown, std::vector<std::string>{"grace stripe Dashboard"});

    // Stops one second short of the interval. The counts are taken here, so only requests made
    // after this point, when the last second passes, can satisfy the two waits.
    executor->advance(8h - 1s);
    settle();
    const auto before = checks();
    const auto profiles = service.requests("GET", "/gateway/user/profile").size();
    executor->advance(1s);
    runUntil([&] { return checks() > before; });
    runUntil([&] { return service.requests("GET", "/gateway/user/profile").size() > profiles; });

    // The timer ends with the model.
    model.reset();
    settle();
    // Counted after settling, so requests already under way when the model went are not mistaken
    // for a timer that is still running.
    const auto last = checks();
    executor->advance(8h);
    settle();
    EXPECT_EQ(checks(), last);

    User().setLoggedIn(false);
    executor->runUntilIdle();
}
