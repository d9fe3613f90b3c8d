/*
 * Covers the way from a connect request to the engine's answer: the checks that refuse it, the
 * records written before the engine is asked, and which of them are put back when the engine
 * fails. One parameterised body runs the refusals from a table; the other tests either let the
 * executor carry a request through the started engine or call a facade over a fake one. Answers
 * and reports collect in the fixture, so several requests in one test add to the same lists.
 */
#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/connection/AutomaticReconnect.h"
#include "frameworks/ZephSDK/ZephVPNError.h"

using namespace connectiontest;
using platform::json::Json;

namespace {

class PreConnectTest : public ConnectionTest {
protected:
    // A started engine is there for each test; those that need canned engine behaviour build a
    // fake facade beside it.
    void SetUp() override {
        ConnectionTest::SetUp();
        startEngine();
        executor->advance(300ms);
    }
};

// The refusals of a connect request, in their order. Each row prepares the account, the network
// and the engine, then asks for Germany.
struct Refusal {
    // Also becomes the suffix of the test's name, so it must be unique and made only of characters
    // GoogleTest accepts, without spaces.
    const char* name;
    // Takes the fixture as an argument because the table is built before any test object exists.
    std::function<void(ConnectionTest&)> prepare;
    std::string code;
    std::string message;
};

// GoogleTest finds this function through the type's namespace and prints the row's name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const Refusal& row, std::ostream* out) {
    *out << row.name;
}

class Refusals : public PreConnectTest, public testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, ComeInOrderAndLeaveTheStoresAlone) {
    GetParam().prepare(*this);
    // Delivers what the row prepared, such as the loss of the network, before the request is made.
    executor->runUntilIdle();
    // A row that connected first may have left the flag or a timer behind. Resetting both means
    // that whatever is seen below was caused by the refused request.
    engine->setDoCheckInternetConnectivity(false);
    tracking->timers.clear();
    const auto id = appPreferences.onGoingConnectionId();
    const auto last = appPreferences.lastConnection();
    std::optional<platform::Error> refusal;
    // The executor isn't run after this call, so a refusal has to be given before the call
    // returns.
    zeph->connectWithProperties(
        zephsdk::ZephProperties::initWithCountry(zephsdktest::countryRef("DE"), nullptr),
        ConnectVia::Country, germanyRequest(), true,
        [&](std::optional<platform::Error> error) { refusal = error; });
    ASSERT_TRUE(refusal);
    EXPECT_EQ(std::to_string(refusal->code), GetParam().code);
    EXPECT_EQ(refusal->message, GetParam().message);
    EXPECT_EQ(appPreferences.onGoingConnectionId(), id);
    // Only the presence is compared: a refused request must neither create a record nor remove
    // one.
    EXPECT_EQ(appPreferences.lastConnection().has_value(), last.has_value());
    // The internet check is asked for once the already-connected test has passed.
    EXPECT_EQ(engine->doCheckInternetConnectivity(), refusal->domain != "Connection");
    // The timer belongs to accepted requests; a refused one must not start it.
    EXPECT_TRUE(tracking->timers.empty());
}

// Returns the preparation instead of running it. The pointers are copied, not the texts, so pass
// string literals, which outlive the table.
std::function<void(ConnectionTest&)> connectedTo(const char* id, const char* name) {
    return [=](ConnectionTest& t) {
        t.connectTo(id, name, true);
        t.runUntilConnected();
    };
}

// The rows follow the order of the checks. NoNetworkBeforeExpiry breaks two conditions at once and
// expects -1000, which proves that the network is looked at before the account.
const Refusal refusals[] = {
    {"SameServer", connectedTo("DE", "Germany"), "-1002", "Same server, please disconnect first"},
    // The server's name decides: the same name is the same server.
    {"SameNameElsewhere", connectedTo("FR", "Germany"), "-1002",
     "Same server, please disconnect first"},
    {"ConnectingElsewhere", [](ConnectionTest& t) { t.connectTo("FR", "France", true); }, "-1001",
     "Please disconnect first."},
    {"ConnectedWithoutRecord",
     [](ConnectionTest& t) {
         // The engine stays connected while the record is removed. With no name left to compare,
         // the refusal falls back from -1002 to -1001.
         connectedTo("DE", "Germany")(t);
         t.appPreferences.setLastConnection(std::nullopt);
     },
     "-1001", "Please disconnect first."},
    {"NoNetworkBeforeExpiry",
     [](ConnectionTest& t) {
         t.setReachable(false);
         t.user.setStatus(User::Status::Expired);
     },
     "-1000", "No internet connection."},
    {"Expired", [](ConnectionTest& t) { t.user.setStatus(User::Status::Expired); }, "701",
     "Account Expired"},
    {"Disabled", [](ConnectionTest& t) { t.user.setStatus(User::Status::Disabled); }, "533",
     "Account Disabled"},
    {"PasswordChanged", [](ConnectionTest& t) { t.preservedPreferences.setPasswordChanged(true); },
     "999", "Password Changed"},
};

INSTANTIATE_TEST_SUITE_P(PreConnect, Refusals, testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The last argument switches the refusals off; with true, the table above expects -1001 for
// another server.
TEST_F(PreConnectTest, WithoutTheCheckAConnectedEngineMovesToTheNewServer) {
    connectToGermany();
    runUntilConnected();
    connectTo("FR", "France", false);
    runUntilConnected();
    EXPECT_EQ(answers, (Lines{"ok", "ok"}));
    EXPECT_EQ(engine->zephConnectionDetails()->country, "France");
}

TEST_F(PreConnectTest, AnAcceptedRequestRecordsItselfBeforeTheEngineIsAsked) {
    appPreferences.setOnGoingConnectionId("previous");
    connectToGermany();
    // Read before the executor runs, so the new id, the record and the timer must all have been
    // written within the call itself.
    const auto id = appPreferences.onGoingConnectionId();
    ASSERT_TRUE(id);
    EXPECT_NE(*id, "previous");
    EXPECT_EQ(appPreferences.lastConnection()->server->id, "DE");
    EXPECT_EQ(tracking->timers, Lines{"app_ttc"});
    executor->runUntilIdle();
    EXPECT_EQ(answers, Lines{"ok"});
    // Each state names the attempt.
    EXPECT_EQ(recorder->infos().front().connectionId, id);
}

TEST_F(PreConnectTest, ConnectionInProgressCountsAsNoErrorAndRestoresThePreviousId) {
    connectToGermany();
    const auto attempt = appPreferences.onGoingConnectionId();
    // A second request while the first is dialling: the engine refuses it with 5043.
    connectTo("FR", "France", false);
    executor->runUntilIdle();
    EXPECT_EQ(answers, (Lines{"ok", "ok"}));
    // The id goes back to the attempt that is still dialling, but the record stays with the later
    // request, FR. The two are therefore not restored together in this case.
    EXPECT_EQ(appPreferences.onGoingConnectionId(), attempt);
    EXPECT_EQ(appPreferences.lastConnection()->server->id, "FR");
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(PreConnectTest, OtherEngineErrorsRestoreThePreviousRecordAndAreReported) {
    // Without a credential the engine itself refuses, after the request has passed the earlier
    // checks and written its record.
    engine->setZephCredential(nullptr);
    connectToGermany();
    executor->runUntilIdle();
    EXPECT_EQ(answers,
              Lines{std::to_string(static_cast<int>(zephsdk::ZephVPNError::credentialsRequired))});
    EXPECT_FALSE(appPreferences.lastConnection());
    // Nothing was stored before, so restoring means removing: the key itself must be gone, not
    // just hold something unreadable.
    EXPECT_FALSE(defaults().objectForKey(AppPreferences::key("lastConnection")));
    ASSERT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(hub->reports[0].scope.level, ErrorScope::Level::Error);
    // Value and Protocol are sent as empty strings when there is nothing to name, not left out.
    EXPECT_EQ(hub->reports[0].scope.extras,
              (Json{{"Type", "Country"}, {"Value", ""}, {"Protocol", ""}}));

    // A smart connect names its tags; the stored record before it (none) comes back.
    zeph->smartConnect(ConnectVia::SmartConnect, SelectedInterfaceScreen::Dashboard,
                       ConnectionInitiatedBy::User, SelectedInterface::SmartConnect, true,
                       answer());
    executor->runUntilIdle();
    ASSERT_EQ(hub->reports.size(), 2u);
    EXPECT_EQ(hub->reports[1].scope.extras,
              (Json{{"Type", "SmartConnect"}, {"Value", "[0, 7]"}, {"Protocol", ""}}));
    EXPECT_FALSE(appPreferences.lastConnection());
}

TEST_F(PreConnectTest, AnErrorBlockWithoutAnErrorStillAnswersOnce) {
    fakeManager->connectAnswer = FakeZephManager::ConnectAnswer::refuseWithoutError;
    fakeFacade()->connectWithProperties(
        zephsdk::ZephProperties::initWithCountry(zephsdktest::countryRef("DE"), nullptr),
        ConnectVia::Country, germanyRequest(), true, answer());
    // The caller still gets one answer, with -1 standing in for the absent code, but there is no
    // error to report.
    EXPECT_EQ(answers, Lines{"-1"});
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(PreConnectTest, AutomaticReconnectsRunTheRefusalsFirst) {
    // Refused: the refusal goes out without a state, and the engine is not asked.
    user.setStatus(User::Status::Disabled);
    appPreferences.setLastConnection(germanyRequest());
    auto facade = fakeFacade();
    const auto refusal = facade->reconnectAutomatically();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, Zeph::accountDisabledCode);
    // The refusal must show up exactly once and with no connection state beside it.
    EXPECT_EQ(recorder->takeStates(), Lines{"refused 533"});
    EXPECT_TRUE(fakeManager->calls.empty());

    // Allowed: a new attempt id, no internet check, the engine's reconnect; without a network
    // too (it often comes back after the reconnect has started).
    user.setStatus(User::Status::Active);
    setReachable(false);
    executor->runUntilIdle();
    ASSERT_FALSE(networking->isReachable());
    // Set to true first, so that finding it false afterwards proves the reconnect turned it off.
    fakeManager->check = true;
    EXPECT_FALSE(facade->reconnectAutomatically());
    EXPECT_EQ(fakeManager->calls, Lines{"reconnect"});
    EXPECT_FALSE(fakeManager->check);
    EXPECT_TRUE(appPreferences.onGoingConnectionId());

    // While the engine is up, a reconnect is refused like a connect to the same server.
    fakeManager->status = zephsdk::ZephVPNState::connected;
    EXPECT_EQ(AutomaticReconnect(facade).refusal()->code, Zeph::sameServerCode);
}

TEST_F(PreConnectTest, SigningOutLeavesTheEngineWithoutAccount) {
    ASSERT_TRUE(engine->zephCredential());
    // Signing in must leave the credential alone; only signing out removes it.
    user.setLoggedIn(true);
    EXPECT_TRUE(engine->zephCredential());
    user.clearOnLogout();
    EXPECT_FALSE(engine->zephCredential());

    // The sign-out has already removed the credential, so another is put in to test
    // clearCredential() by itself.
    engine->setZephCredential(zephsdk::ZephCredential::initWithUsername("other", "secret"));
    zeph->clearCredential();
    EXPECT_FALSE(engine->zephCredential());
}

} // namespace
