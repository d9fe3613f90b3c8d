/*
 * Checks the update check, the public address lookup and the logout, with a test HTTP service
 * giving the replies and fakes standing in for the engine, the error reports and the tracking. A
 * test sets a reply or fault first, starts the call, and then waits with runUntil() for its
 * effect. Retries, deadlines and time-outs run on the executor, whose time the tests move with
 * advance(). Logout goes through a presenter that holds the question until the test answers it.
 * The presenter and the logging-out flag are static state, so the fixture resets them around each
 * test.
 */
#include "app/account/VelmoraService.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/support/SessionBusTest.h"

using namespace accounttest;
using namespace std::chrono_literals;
using platform::json::Json;

namespace {

// Stands in for the windows: it counts the requests to close them and keeps the logout question
// with its callback. Nothing is answered until a test calls pending, where 1000 confirms the
// logout and 1001 declines it.
class FakePresenter : public AppServicePresenting {
public:
    void closePreferencesWindows() override { ++closed; }
    void askLogout(const LogoutQuestion& question, std::function<void(int)> answer) override {
        questions.push_back(question);
        pending = std::move(answer);
    }
    int closed = 0;
    std::vector<LogoutQuestion> questions;
    std::function<void(int)> pending;
};

class AppService : public AccountTest {
protected:
    // The base fixture comes first, since the presenter and the flag belong to static state that
    // an earlier test may have left set. TearDown() resets both again before the base fixture
    // goes.
    void SetUp() override {
        AccountTest::SetUp();
        testsupport::ensureCoreApplication();
        VelmoraService::setPresenter(presenter);
        VelmoraService::finishLoggingOut();
    }
    void TearDown() override {
        VelmoraService::setPresenter(nullptr);
        VelmoraService::finishLoggingOut();
        AccountTest::TearDown();
    }

    // Fills the places that sessionCleared() looks at: the stored user, the error reports' user,
    // and the tracking's identities and common properties. The engine's status and credential are
    // left alone, so a test sets those itself.
    void signIn() {
        User user;
        user.setVpnUsername("velmora-demo");
        user.setVpnPassword("secret");
        user.setClientId(4242);
        user.setLoggedIn(true);
        hub->setUser(ReportUser{"4242", "velmora-demo"});
        tracking->identify("881", true);
        tracking->registerCommonProperties({{"username", "velmora-demo"}});
    }

    // A new User() sees what signIn() wrote through another instance, because the values live in
    // shared storage and not in the object.
    void logout() { VelmoraService::logout(zeph, User(), ErrorSender(), EventTracker()); }

    // True when all five traces of the session are gone; one that is left makes it false. The
    // engine's credential is not among them, so tests check that through zeph->calls or
    // zeph->credential.
    bool sessionCleared() {
        return !User().loggedIn() && !User().vpnPassword() && !hub->user &&
               tracking->identities.empty() && tracking->common.empty();
    }

    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
};

} // namespace

TEST_F(AppService, UpdateCheckPostsBeforeItStores) {
    accounts().setVersionOffer(Json{{"live_version", "2.6.0"},
                                    {"forced_version", "2.0.0"},
                                    {"release_notes_url", "https://www.velmora.test/notes"}});
    // Read inside the observer, so it holds the offer that was stored at the moment of the post.
    // Finding 2.5.0 there and 2.6.0 afterwards proves the order; storing first would make both
    // 2.6.0.
    std::optional<AppPreferences::UpdateAvailable> storedDuringPost;
    std::optional<VelmoraService::VersionCheckPayload> payload;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        VelmoraService::versionCheckApiRespondedNotification, [&](const platform::Notification& n) {
            payload = *n.objectAs<VelmoraService::VersionCheckPayload>();
            storedDuringPost = AppPreferences().updateAvailable();
        });
    VelmoraService::checkForUpdate(false, AppPreferences(), *networking);
    runUntil([&] { return payload.has_value(); });

    EXPECT_FALSE(payload->silent);
    EXPECT_EQ(payload->version, (VelmoraService::VersionCheckModel{
                                    "2.6.0", "2.0.0", "https://www.velmora.test/notes"}));
    EXPECT_EQ(storedDuringPost->availableVersion, "2.5.0"); // the previous (default) offer
    EXPECT_EQ(
        AppPreferences().updateAvailable(),
        (AppPreferences::UpdateAvailable{"2.6.0", "2.0.0", "https://www.velmora.test/notes"}));
    const Json body = bodyOf("/rollout/checkupdate");
    EXPECT_EQ(body, commonParameters());

    // A reply without a usable release-note address posts and stores nothing.
    for (const Json& offer : {Json{{"live_version", "2.7.0"}, {"forced_version", "2.0.0"}},
                              Json{{"live_version", "2.7.0"},
                                   {"forced_version", "2.0.0"},
                                   {"release_notes_url", "not a link"}}}) {
        // Both offers name 2.7.0, one with the address missing and one with text that is no
        // address. If either were accepted, the stored version would move on from the 2.6.0 of the
        // first reply.
        accounts().setVersionOffer(offer);
        payload.reset();
        // The count is taken before the check starts, so the wait below ends on this round's
        // report and not on one from the round before.
        const auto reported = hub->reports.size();
        VelmoraService::checkForUpdate(true, AppPreferences(), *networking);
        // The undecodable reply is reported as such; the check itself stays silent.
        runUntil([&] { return hub->reports.size() > reported; });
        // Work still queued after the report gets its chance to run; without this, a post that
        // came late would go unnoticed by the checks below.
        executor->runUntilIdle();
        EXPECT_FALSE(payload.has_value());
        EXPECT_EQ(AppPreferences().updateAvailable().availableVersion, "2.6.0");
    }
}

// The user who asked gets an answer: a visible check that fails, or whose reply does not come
// in time, says so once; silent checks stay silent, and a reply after the deadline is handled as
// a silent check's.
TEST_F(AppService, AVisibleUpdateCheckWithoutAnAnswerSaysSo) {
    auto& center = platform::NotificationCenter::defaultCenter();
    int failures = 0;
    std::vector<VelmoraService::VersionCheckPayload> replies;
    auto failed = center.addObserver(VelmoraService::versionCheckApiFailedNotification,
                                     [&](const platform::Notification&) { ++failures; });
    auto responded = center.addObserver(
        VelmoraService::versionCheckApiRespondedNotification,
        [&](const platform::Notification& n) {
            replies.push_back(*n.objectAs<VelmoraService::VersionCheckPayload>());
        });
    const std::string path = "/gateway/rollout/checkupdate";

    // Two faults, one for the silent check and one for the visible check after it. The first must
    // leave failures at 0, the second must bring it to 1.
    service.setFault("POST", path, {.status = 503, .times = 2});
    const auto reported = hub->reports.size();
    VelmoraService::checkForUpdate(true, AppPreferences(), *networking);
    runUntil([&] { return hub->reports.size() > reported; });
    executor->runUntilIdle();
    EXPECT_EQ(failures, 0);
    VelmoraService::checkForUpdate(false, AppPreferences(), *networking);
    runUntil([&] { return failures == 1; });
    // The whole deadline passes after the failure was already told; a deadline still armed would
    // raise the count to 2.
    executor->advance(VelmoraService::visibleCheckDeadline); // already answered
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(replies.empty());

    // The service holds this reply back for a second, while advance() moves the executor's time
    // without waiting, so the deadline passes before the reply is there.
    service.setFault("POST", path, {.delay = 1s, .times = 1});
    VelmoraService::checkForUpdate(false, AppPreferences(), *networking);
    // One second short of the deadline nothing may be said yet; the last second then takes
    // failures from 1 to 2.
    executor->advance(VelmoraService::visibleCheckDeadline - 1s);
    EXPECT_EQ(failures, 1);
    executor->advance(1s);
    EXPECT_EQ(failures, 2);
    runUntil([&] { return !replies.empty(); });
    // The check was started as a visible one, but its user has already been told of the failure.
    // The late reply therefore counts as silent, and its offer is stored all the same.
    EXPECT_TRUE(replies[0].silent);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(AppPreferences().updateAvailable().availableVersion, replies[0].version.storeVersion);

    // In time, the visible check's reply is its answer.
    VelmoraService::checkForUpdate(false, AppPreferences(), *networking);
    // The late reply above was the first entry, so this check's own reply is the second,
    // replies[1].
    runUntil([&] { return replies.size() == 2; });
    executor->advance(VelmoraService::visibleCheckDeadline);
    EXPECT_FALSE(replies[1].silent);
    EXPECT_EQ(failures, 2);
}

TEST_F(AppService, PublicIpRetriesWithBackOffAndCompletesEveryCallerOnce) {
    // Seven failures, so the eighth request is the first to succeed.
    service.setFault("GET", "/gateway/user/ipaddress", {.status = 500, .times = 7});
    PublicIpAddressLookup lookup(networking);
    int first = 0;
    int second = 0;
    // A stored address adds 1 and a failure adds 100, so a total of exactly 1 means one call, and
    // a successful one. A second success would give 2, and a failure reported before it 101.
    lookup.fetch(AppPreferences(), [&](bool stored) { first += stored ? 1 : 100; });
    lookup.fetch(AppPreferences(), [&](bool stored) { second += stored ? 1 : 100; });
    auto attempts = [&] { return service.requests("GET", "/gateway/user/ipaddress").size(); };

    // Seven failures: each schedules one retry, later and later, however many callers wait.
    std::vector<std::chrono::seconds> delays;
    // nextRetryDelay() tells the delay after the one now running, so it must be read before time
    // moves on. The first round waits 10 s and reads 20 s, the second waits 20 s and reads 40 s.
    // Doubling 160 s would give 320 s, but the delay stops at 300 s.
    for (int failure = 0; failure < 7; ++failure) {
        runUntil([&] { return lookup.isRetryWaiting(); });
        EXPECT_EQ(attempts(), std::size_t(failure + 1));
        const auto wait = failure == 0 ? 10s : delays.back();
        delays.push_back(lookup.nextRetryDelay());
        executor->advance(wait - 1s);
        EXPECT_TRUE(lookup.isRetryWaiting()); // nothing before its time
        executor->advance(1s);
    }
    runUntil([&] { return first == 1; });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(AppPreferences().publicIpAddress(), "203.0.113.7");
    EXPECT_EQ(delays, (std::vector<std::chrono::seconds>{20s, 40s, 80s, 160s, 300s, 300s, 300s}));
    EXPECT_FALSE(lookup.isPending());
    // Success puts the delay back to its start, so a later failure does not begin with a wait of
    // 300 s.
    EXPECT_EQ(lookup.nextRetryDelay(), 10s);
    expectCommonParameters(queryOf("/user/ipaddress"));

    // A caller while a retry waits (the network may be back) tries at once.
    service.setFault("GET", "/gateway/user/ipaddress", {.status = 500, .times = 1});
    // Counts both callers of this part, whatever their result. The first one's request meets the
    // single fault; the second one's fetch drops the waiting retry and sends a request at once,
    // which completes both without any advance().
    int third = 0;
    lookup.fetch(AppPreferences(), [&](bool) { ++third; });
    runUntil([&] { return lookup.isRetryWaiting(); });
    lookup.fetch(AppPreferences(), [&](bool) { ++third; });
    EXPECT_FALSE(lookup.isRetryWaiting());
    runUntil([&] { return third == 2; });
}

TEST_F(AppService, LogoutAsksOnlyWhileConnectingOrConnected) {
    using State = zephsdk::ZephVPNState;
    // Only connecting and connected ask. In the other four states the logout runs through
    // immediately, without a question.
    const std::pair<State, bool> cases[] = {
        {State::disconnected, false},  {State::connecting, true},   {State::connected, true},
        {State::disconnecting, false}, {State::reasserting, false}, {State::invalid, false},
    };
    for (const auto& [status, asks] : cases) {
        signIn();
        presenter->questions.clear();
        // The fake engine gathers calls over all the cases, so they are cleared for each one. The
        // count of closed windows runs on and is compared with its value before the logout.
        zeph->calls.clear();
        zeph->status = status;
        const int closedBefore = presenter->closed;
        logout();
        EXPECT_EQ(presenter->closed, closedBefore + 1);
        EXPECT_EQ(presenter->questions.size(), asks ? 1u : 0u) << int(status);
        if (!asks) {
            EXPECT_TRUE(sessionCleared()) << int(status);
            // disconnectVPN is absent, as there is no connection to end, and therefore the
            // logging-out flag is not left waiting for a disconnected state.
            EXPECT_EQ(zeph->calls,
                      (std::vector<std::string>{"disableKillSwitch", "setZephCredential"}));
            EXPECT_FALSE(VelmoraService::isLoggingOut());
        }
    }
}

TEST_F(AppService, SecondButtonKeepsEverything) {
    signIn();
    zeph->status = zephsdk::ZephVPNState::connected;
    logout();
    ASSERT_TRUE(presenter->pending);
    // Declining must leave the engine alone too: calls stays empty, so neither the kill switch nor
    // the credential is touched.
    presenter->pending(1001);
    EXPECT_TRUE(User().loggedIn());
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_FALSE(VelmoraService::isLoggingOut());
    EXPECT_EQ(presenter->closed, 1); // the settings windows close in either case
}

TEST_F(AppService, ConfirmedLogoutWhileConnected) {
    writeStrings("en", R"({"logout.connected.alert.title": "Log out?",
        "logout.connected.alert.primary.button": "Log Out"})");
    signIn();
    zeph->status = zephsdk::ZephVPNState::connected;
    zeph->credential = zephsdk::ZephCredential::initWithUsername("velmora-demo", "secret");
    logout();
    ASSERT_EQ(presenter->questions.size(), 1u);
    EXPECT_EQ(presenter->questions[0].title, "Log out?");
    EXPECT_EQ(presenter->questions[0].primaryButton, "Log Out");
    presenter->pending(1000);

    // The order matters here: the connection ends first, then the kill switch goes off, and the
    // credential is taken away last, which leaves it null.
    EXPECT_EQ(zeph->calls, (std::vector<std::string>{"disconnectVPN", "disableKillSwitch",
                                                     "setZephCredential"}));
    EXPECT_EQ(zeph->credential, nullptr);
    EXPECT_TRUE(sessionCleared());
    // The flag covers the disconnect until its disconnected state arrives.
    EXPECT_TRUE(VelmoraService::isLoggingOut());
    executor->advance(5s);
    EXPECT_TRUE(VelmoraService::isLoggingOut());
    VelmoraService::finishLoggingOut();
    EXPECT_FALSE(VelmoraService::isLoggingOut());

    // Without a disconnected state, the flag ends after 10 s; an earlier logout's time-out does
    // not end a later logout's flag.
    signIn();
    logout();
    presenter->pending(1000);
    executor->advance(6s);
    VelmoraService::finishLoggingOut();
    signIn();
    logout();
    presenter->pending(1000);
    executor->advance(4s); // the first logout's time-out passes
    EXPECT_TRUE(VelmoraService::isLoggingOut());
    executor->advance(6s);
    EXPECT_FALSE(VelmoraService::isLoggingOut());
}

TEST_F(AppService, WithoutAPresenterALogoutGoesAhead) {
    // With nobody to ask, a logout in a state that would normally ask counts as confirmed, and
    // still disconnects first.
    VelmoraService::setPresenter(nullptr);
    signIn();
    zeph->status = zephsdk::ZephVPNState::connecting;
    logout();
    EXPECT_TRUE(sessionCleared());
    EXPECT_EQ(zeph->calls.front(), "disconnectVPN");

    // Before the engine is set up there is no facade: nothing is live, the session is cleared.
    signIn();
    VelmoraService::logout(nullptr, User(), ErrorSender(), EventTracker());
    EXPECT_TRUE(sessionCleared());
}
