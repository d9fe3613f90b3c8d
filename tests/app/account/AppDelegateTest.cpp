/*
 * Follows AppDelegate from launch through wake to quit, with what it would do to the machine
 * replaced by counters and recorders. The main path is the quit: a request asks a question if the
 * VPN is live, and a "Yes", a signal or a forced quit then disconnects, has the firewall switched
 * off and exits once that is answered or a time limit has passed. Tasks and time-outs run on an
 * executor that the tests step by hand, so a test can look at the state between two steps; only
 * the quit without an event loop is measured in real time. The last fixture uses real D-Bus
 * connections.
 */
#include "app/account/AppDelegate.h"
#include "app/account/SleepWakeMonitor.h"
#include "app/core/CoreDataService.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/User.h"
#include "platform/notifications/DistributedNotificationCenter.h"
#include "platform/notifications/SessionBus.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace accounttest;
using namespace std::chrono_literals;
using zephsdk::ZephVPNState;

namespace {

class AppLifecycle : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        auto values = networkInfo();
        // The process id keeps the launcher's identifier apart between test processes that run at
        // the same time.
        values["Launcher Bundle identifier"] =
            "com.velmora.test.launcher-" + std::to_string(::getpid());
        useBundle(values, {resources.path()});
        writeStrings("en", R"({"app.quit": "Quit Velmora?", "yes": "Yes", "no": "No",
            "vpn.disconnect.on.quit": "The VPN will be disconnected."})");
        presenter = RecordingAlertPresenter::installForTesting();
        // The flag is static and outlives a delegate. Left true by one test, it would suppress the
        // quit question in the next.
        AppDelegate::forceQuit = false;
    }
    void TearDown() override {
        // The delegate goes first, while the fixture that its services refer to through `this` is
        // still whole. The presenter and the sheet host are installed for the whole process and
        // have to be taken out again.
        delegate.reset();
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        AppDelegate::forceQuit = false;
        AccountTest::TearDown();
    }

    // A delegate whose firewall answers through `firewallDone` when the test says so.
    std::shared_ptr<AppDelegate> makeDelegate() {
        AppDelegate::Services services;
        // Each delegate gets the same recorder, so a test can set the status before the delegate
        // exists and read the calls afterwards.
        services.makeZeph = [this] { return zeph; };
        services.disableFirewall = [this](std::function<void()> done) {
            ++firewallRequests;
            // With a helper set, answering is up to the helper and firewallDone stays as it was.
            // Otherwise the completion is kept and the delegate goes on waiting until the test
            // calls firewallDone.
            if (helper)
                return helper(std::move(done));
            firewallDone = std::move(done);
        };
        services.exitApplication = [this] { ++exits; };
        services.quitting = [this] { ++quittings; };
        services.setActivationPolicy = [this](bool regular) { policies.push_back(regular); };
        services.launcherIsRunning = [this] { return launcherRunning; };
        services.postKillLauncher = [this] { ++kills; };
        services.releaseSleepAssertion = [this] { ++sleepReleases; };
        services.executor = executor;
        // Replaces the delegate of an earlier pass, so each case in a loop starts with no open
        // question and no quit under way.
        delegate = AppDelegate::create(std::move(services));
        return delegate;
    }

    void signIn(User::Status status = User::Status::Active) {
        User user;
        user.setVpnUsername("velmora-demo");
        user.setStatus(status);
        user.setLoggedIn(true);
    }

    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<AppDelegate> delegate;
    std::function<void()> firewallDone;
    // When set, the helper's side of the firewall's switch-off.
    std::function<void(std::function<void()> done)> helper;
    int firewallRequests = 0;
    int exits = 0;
    int quittings = 0; // the quit decided
    int kills = 0;
    int sleepReleases = 0;
    bool launcherRunning = false;
    std::vector<bool> policies;
};

} // namespace

TEST_F(AppLifecycle, LaunchRecordsTheTimeAndTheVersionAndEndsARunningLauncher) {
    const std::string current = platform::Bundle::main()->versionString();
    struct Case {
        std::optional<std::string> stored;
        bool launcherRunning;
        bool updated;
    };
    // No stored version is a first launch and not an update, the current version is a plain
    // restart, and only a differing stored version counts as an update. The last case also has a
    // running launcher, which is independent of the update.
    for (const Case& c : {Case{std::nullopt, false, false}, Case{current, true, false},
                          Case{"2.4.0-QA9", true, true}}) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        tracking->sent.clear();
        kills = 0;
        User().setReadNotificationsFromCloudCache(false);
        // Removed and not just overwritten, because the first case needs a store that has no
        // version at all. The launches of the other cases leave one behind.
        defaults().removeObjectForKey("AppPreference.version");
        if (c.stored)
            AppPreferences().setVersion(*c.stored);
        launcherRunning = c.launcherRunning;
        // The launch is dated 250 ms back, so the tracked time, which is in milliseconds, must be
        // at least 250 however fast the test runs.
        AppDelegate::launchTimestamp = std::chrono::system_clock::now() - 250ms;

        makeDelegate()->applicationDidFinishLaunching();

        const auto launched = events("app_launched");
        ASSERT_EQ(launched.size(), 1u);
        EXPECT_GE(launched[0].properties["launch_time"].get<double>(), 250.0);
        const auto updated = events("app_updated");
        if (c.updated) {
            ASSERT_EQ(updated.size(), 1u);
            EXPECT_EQ(updated[0].properties["from"], "2.4.0-QA9");
            EXPECT_EQ(updated[0].properties["to"], current);
        } else {
            EXPECT_TRUE(updated.empty());
        }
        // The flag was set to false above, so a true here comes from this launch, and only an
        // update may set it.
        EXPECT_EQ(User().readNotificationsFromCloudCache(), c.updated);
        EXPECT_EQ(AppPreferences().version(), current);
        EXPECT_EQ(kills, c.launcherRunning ? 1 : 0);
    }
}

TEST_F(AppLifecycle, ActivationPolicyFollowsActivityOnlyWhileHiddenFromTheTaskBar) {
    makeDelegate();
    // With the setting off neither call may touch the policy. With it on, becoming active asks for
    // the regular policy (true) and resigning takes it back (false).
    delegate->applicationWillBecomeActive();
    delegate->applicationDidResignActive();
    EXPECT_TRUE(policies.empty());
    AppPreferences().setHideFromDock(true);
    delegate->applicationWillBecomeActive();
    delegate->applicationDidResignActive();
    EXPECT_EQ(policies, (std::vector<bool>{true, false}));
}

TEST_F(AppLifecycle, QuittingAsksOnlyWhileTheVpnIsLive) {
    struct Case {
        ZephVPNState status;
        bool asks;
    };
    // A connection that is already going down counts as not live, so it is not asked about. One
    // that is still coming up is.
    for (const Case& c :
         {Case{ZephVPNState::disconnected, false}, Case{ZephVPNState::disconnecting, false},
          Case{ZephVPNState::connecting, true}, Case{ZephVPNState::connected, true}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        presenter->presented.clear();
        zeph->calls.clear();
        exits = 0;
        quittings = 0;
        sleepReleases = 0;
        zeph->status = c.status;
        makeDelegate();

        delegate->requestTermination();

        ASSERT_EQ(presenter->presented.size(), c.asks ? 1u : 0u);
        // Without a question the exit comes within the call itself; the executor is not run here.
        // While the question is open nothing is decided, so neither the quit nor the release of
        // the sleep assertion may have happened.
        EXPECT_EQ(exits, c.asks ? 0 : 1);
        EXPECT_EQ(quittings, exits);
        EXPECT_EQ(sleepReleases, c.asks ? 0 : 1);
        if (c.asks) {
            EXPECT_EQ(presenter->last().alert.messageText, "Quit Velmora?");
            EXPECT_EQ(presenter->last().alert.informativeText, "The VPN will be disconnected.");
            EXPECT_EQ(presenter->last().alert.buttons, (std::vector<std::string>{"Yes", "No"}));
        }
        EXPECT_TRUE(zeph->calls.empty()); // nothing disconnected before the answer
    }
}

// The tunnel lives in this process: a relaunch asks nothing, but ends a live connection and
// switches the kill switch's firewall off as "yes" does, so the machine is not left cut off.
TEST_F(AppLifecycle, TheRelaunchAsksNothingAndEndsALiveConnectionAsAfterYes) {
    struct Case {
        ZephVPNState status;
        bool live;
    };
    for (const Case& c :
         {Case{ZephVPNState::disconnected, false}, Case{ZephVPNState::connecting, true},
          Case{ZephVPNState::connected, true}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        zeph->calls.clear();
        exits = 0;
        firewallRequests = 0;
        zeph->status = c.status;
        // Installed as the shared instance, so that the quit goes through the same interface as
        // the rest of the application uses.
        ApplicationTerminating::install(makeDelegate());
        const auto application = ApplicationTerminating::shared();
        application->setForceQuit(true);
        application->terminate();
        EXPECT_EQ(exits, 0); // after the current event
        executor->runUntilIdle();
        EXPECT_TRUE(presenter->presented.empty());
        if (c.live) {
            EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});
            EXPECT_EQ(firewallRequests, 1);
            EXPECT_EQ(exits, 0); // waiting for the firewall's answer
            // The answer does not exit by itself: it leads to a task, so the executor has to run
            // again before the count changes.
            firewallDone();
            executor->runUntilIdle();
        } else {
            EXPECT_TRUE(zeph->calls.empty());
            EXPECT_EQ(firewallRequests, 0);
        }
        EXPECT_EQ(exits, 1);
        // The installed instance and the static flag would both reach into the next pass and the
        // next test.
        ApplicationTerminating::install(nullptr);
        AppDelegate::forceQuit = false;
    }
}

// TERM, INT or HUP (a logout, a shutdown, a kill) quits as "yes" does, asking nothing: a live
// connection is ended and the kill switch switched off (the quit waits for that as after "yes"),
// also while the quit question is open, whose later answer then changes nothing.
TEST_F(AppLifecycle, ASignalQuitsAsAfterYes) {
    struct Case {
        const char* name;
        ZephVPNState status;
        bool questionOpen;
    };
    for (const Case& c : {Case{"disconnected", ZephVPNState::disconnected, false},
                          Case{"connected", ZephVPNState::connected, false},
                          Case{"connecting, asked", ZephVPNState::connecting, true}}) {
        SCOPED_TRACE(c.name);
        zeph->calls.clear();
        presenter->presented.clear();
        exits = 0;
        firewallRequests = 0;
        zeph->status = c.status;
        makeDelegate();
        if (c.questionOpen) {
            // Puts the question on screen first, so the signal arrives while its answer is still
            // outstanding.
            delegate->requestTermination();
            ASSERT_EQ(presenter->presented.size(), 1u);
        }
        delegate->quitOnSignal();
        delegate->quitOnSignal(); // a second signal changes nothing
        executor->runUntilIdle();
        if (c.status == ZephVPNState::disconnected) {
            EXPECT_TRUE(zeph->calls.empty());
            EXPECT_EQ(firewallRequests, 0);
            EXPECT_EQ(exits, 1);
            continue;
        }
        EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});
        EXPECT_EQ(firewallRequests, 1);
        EXPECT_EQ(exits, 0); // waiting for the firewall's answer
        // Answers "No" after the signal. The connection is already being ended, so this must
        // neither stop the quit nor start a second one.
        if (c.questionOpen)
            presenter->press(AlertResponse::secondButton);
        firewallDone();
        executor->runUntilIdle();
        EXPECT_EQ(exits, 1);
        // Checked again after the exit: neither the late answer nor the firewall's may cause
        // another disconnect.
        EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});
    }
}

// The process ending without its event loop (the display went away): the quit as on a signal,
// waiting on this thread for the firewall's answer, which comes on the helper's a moment later,
// at most the quit's bound from when the quit was decided; then the clean-up.
TEST_F(AppLifecycle, TheQuitWithoutTheEventLoopWaitsHereForTheFirewallAtMostItsBound) {
    struct Case {
        const char* name;
        ZephVPNState status;
        bool yesBefore; // "Yes" was answered while the event loop still ran
        bool answers;
    };
    for (const Case& c : {Case{"disconnected", ZephVPNState::disconnected, false, true},
                          Case{"connected", ZephVPNState::connected, false, true},
                          Case{"connected, Yes before", ZephVPNState::connected, true, true},
                          Case{"connected, no answer", ZephVPNState::connected, false, false}}) {
        SCOPED_TRACE(c.name);
        zeph->calls.clear();
        firewallRequests = 0;
        sleepReleases = 0;
        quittings = 0;
        zeph->status = c.status;
        // Declared before the thread on purpose: locals are destroyed in reverse order, so the
        // jthread joins before the flag it writes to goes away.
        std::atomic<bool> answered{false};
        std::jthread answering;
        helper = [&](std::function<void()> done) {
            // In the case without an answer the completion is simply dropped, and the quit has
            // nothing but its time limit to end the wait.
            if (c.answers)
                answering = std::jthread([&answered, done = std::move(done)] {
                    std::this_thread::sleep_for(50ms);
                    answered = true;
                    done();
                });
        };
        makeDelegate();
        if (c.yesBefore) {
            // The "Yes" has already disconnected and asked for the firewall. The quit below must
            // wait for that pending answer and not ask again, which the count of 1 checks.
            delegate->requestTermination();
            presenter->press(AlertResponse::firstButton);
        }
        const auto began = std::chrono::steady_clock::now();
        delegate->quitWithoutEventLoop();
        const auto waited = std::chrono::steady_clock::now() - began;

        const bool live = c.status == ZephVPNState::connected;
        EXPECT_EQ(firewallRequests, live ? 1 : 0);
        EXPECT_EQ(zeph->calls.size(), live ? 1u : 0u);
        // The flag is set after 50 ms and just before the answer, so finding it true right after
        // the call shows that the call really waited for the thread.
        EXPECT_EQ(answered, live && c.answers);
        // In this case the quit is decided inside the measured call, so the whole limit lies
        // between the two clock readings.
        if (!c.answers) {
            EXPECT_GE(waited, AppDelegate::quitFirewallWait);
        }
        // The decision may be announced more than once, but the clean-up must run exactly once.
        EXPECT_GE(quittings, 1);
        EXPECT_EQ(sleepReleases, 1);
        // The helper refers to locals of this pass and must not be called after they are gone.
        helper = nullptr;
    }
}

TEST_F(AppLifecycle, TheQuitQuestionOpensOverTheWindowWhoseUserAskedToQuit) {
    zeph->status = ZephVPNState::connected;
    presenter->windowList = {WindowId{1}, WindowId{2}};
    ApplicationTerminating::install(makeDelegate());
    {
        // The guard ends before the executor runs. The window therefore has to be noted when
        // terminate() is called; looked up when the question opens, it would no longer be known.
        const SheetHost::AskingWindow asking(WindowId{2}); // Ctrl+Q in the second window
        ApplicationTerminating::shared()->terminate();
    }
    executor->runUntilIdle(); // the question is asked from a later task
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().window, WindowId{2});
    // Closed with "No", because a request made while a question is open asks nothing.
    presenter->press(AlertResponse::secondButton);

    ApplicationTerminating::shared()->terminate(); // nobody asking: the first window
    executor->runUntilIdle();
    ASSERT_EQ(presenter->presented.size(), 2u);
    EXPECT_EQ(presenter->last().window, WindowId{1});
    ApplicationTerminating::install(nullptr);
}

TEST_F(AppLifecycle, AnsweringNoKeepsTheConnectionAndALaterQuitAsksAgain) {
    zeph->status = ZephVPNState::connected;
    makeDelegate()->requestTermination();
    // The second button is "No". The decision must stay unmade: no exit, no announced quit, no
    // disconnect and no request to the firewall.
    presenter->press(AlertResponse::secondButton);
    executor->runUntilIdle();
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(quittings, 0);
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_EQ(firewallRequests, 0);

    // The refused quit must leave nothing behind that would block this one, so a second question
    // appears.
    delegate->requestTermination();
    EXPECT_EQ(presenter->presented.size(), 2u);
}

TEST_F(AppLifecycle, AnsweringYesDisconnectsAndQuitsOnceTheFirewallIsOff) {
    zeph->status = ZephVPNState::connected;
    makeDelegate()->requestTermination();
    delegate->requestTermination(); // a second request while the question is open asks nothing
    ASSERT_EQ(presenter->presented.size(), 1u);
    presenter->press(AlertResponse::firstButton);

    // Both steps happen within the button press, before the executor runs. Only the exit has to
    // wait.
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});
    EXPECT_EQ(firewallRequests, 1);
    executor->runUntilIdle();
    EXPECT_EQ(exits, 0); // waiting for the firewall's answer, but decided: no hand-over now
    EXPECT_GE(quittings, 1);
    // The join makes sure the answer was given before the executor runs. The exit itself must
    // still come from an executor task, since `exits` is a plain int that belongs to this thread.
    std::thread([done = firewallDone] { done(); }).join(); // answered on the helper's thread
    executor->runUntilIdle();
    EXPECT_EQ(exits, 1);
    executor->advance(AppDelegate::quitFirewallWait);
    EXPECT_EQ(exits, 1); // the time-out does not end it twice
}

TEST_F(AppLifecycle, AFirewallThatNeverAnswersDelaysTheQuitByThreeSecondsAtMost) {
    zeph->status = ZephVPNState::connecting;
    makeDelegate()->requestTermination();
    presenter->press(AlertResponse::firstButton);
    // The limit starts with the "Yes". One millisecond short of it nothing may have happened, and
    // the next one ends the wait, so the two steps pin down the exact moment.
    executor->advance(AppDelegate::quitFirewallWait - 1ms);
    EXPECT_EQ(exits, 0);
    executor->advance(1ms);
    EXPECT_EQ(exits, 1);
    // The answer comes after the exit and must not cause a second one.
    firewallDone();
    executor->runUntilIdle();
    EXPECT_EQ(exits, 1);
}

// Whether the account may reconnect is the facade's automatic reconnect's to say (its refusals
// reach the user; see RefusedReconnectsTest).
TEST_F(AppLifecycle, WakeReconnectsAutomaticallyOnlyASignedInUserWithTheSettingOnWhileDown) {
    struct Case {
        const char* name;
        bool setting;
        ZephVPNState status;
        bool signedIn;
        bool reconnects;
    };
    // The first case meets all conditions and each of the others breaks just one, so a failure
    // points at the condition that was not respected.
    for (const Case& c : {
             Case{"reconnects", true, ZephVPNState::disconnected, true, true},
             Case{"setting off", false, ZephVPNState::disconnected, true, false},
             Case{"connected", true, ZephVPNState::connected, true, false},
             Case{"connecting", true, ZephVPNState::connecting, true, false},
             Case{"signed out", true, ZephVPNState::disconnected, false, false},
         }) {
        SCOPED_TRACE(c.name);
        zeph->calls.clear();
        signIn(); // the setting below belongs to the VPN account
        PreservedPreferences().setAutoConnectFromSleep(c.setting);
        zeph->status = c.status;
        // Signed out only after the setting was stored, so the setting is still on and the login
        // state alone prevents the reconnect.
        if (!c.signedIn)
            User().setLoggedIn(false);

        // The executor is not run afterwards, so the call to the facade has to come within
        // macDidWake itself.
        makeDelegate()->macDidWake();

        EXPECT_EQ(zeph->calls, c.reconnects ? std::vector<std::string>{"reconnectAutomatically"}
                                            : std::vector<std::string>{});
    }
}

// On buses of the test's own: logind's wake signal on the system-bus side, the launcher's name
// and the kill notification on the session bus.
class AppLifecycleOnBuses : public AppLifecycle {
protected:
    void SetUp() override {
        AppLifecycle::SetUp();
        // Qt delivers D-Bus signals through its event loop, which needs an application object.
        testsupport::ensureCoreApplication();
    }
};

TEST_F(AppLifecycleOnBuses, AWakeReportedByLogindReconnectsOnce) {
    testsupport::PrivateBus systemBus;
    // Two connections to one private bus: this one owns logind's service name and sends the
    // signal, the other is the side the monitor listens on.
    auto logind = QDBusConnection::connectToBus(QString::fromStdString(systemBus.address()),
                                                "velmora-test-logind");
    ASSERT_TRUE(logind.registerService(SleepWakeMonitor::service));
    auto client = QDBusConnection::connectToBus(QString::fromStdString(systemBus.address()),
                                                "velmora-test-logind-client");
    signIn();
    PreservedPreferences().setAutoConnectFromSleep(true);
    makeDelegate();
    {
        // The inner block ends the monitor before the connection it watches is closed below.
        SleepWakeMonitor monitor(client, [this] { delegate->macDidWake(); });
        ASSERT_TRUE(monitor.isWatching());
        // The bus handles the messages of one connection in order. Once this round trip is back,
        // the monitor's subscription is in place and the first signal cannot be missed.
        ASSERT_TRUE(testsupport::roundTrip(client));
        // PrepareForSleep carries true just before the machine sleeps and false after it has
        // woken, so only the second report counts as a wake.
        auto report = [&](bool start) {
            auto signal =
                QDBusMessage::createSignal(SleepWakeMonitor::path, SleepWakeMonitor::interface,
                                           QStringLiteral("PrepareForSleep"));
            signal << start;
            ASSERT_TRUE(logind.send(signal));
        };
        report(true); // going to sleep: nothing
        report(false);
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !zeph->calls.empty(); }));
        // The wait above ends at the first call. This one lets events run for the full 200 ms, so
        // a second reconnect would still be recorded and fail the comparison.
        testsupport::processEventsUntil([] { return false; }, 200ms);
        EXPECT_EQ(zeph->calls, std::vector<std::string>{"reconnectAutomatically"});
    }
    // Qt keeps a connection under its name until it is closed by that name; connecting again under
    // the same name would give back the old one.
    QDBusConnection::disconnectFromBus("velmora-test-logind-client");
    QDBusConnection::disconnectFromBus("velmora-test-logind");
}

TEST_F(AppLifecycleOnBuses, AWaitingLauncherIsToldToQuitWhenTheApplicationStarts) {
    if (!platform::SessionBus::isAvailable())
        GTEST_SKIP() << "no session bus";
    const std::string bundleId = platform::Bundle::main()->applicationBundleIdentifier();
    std::vector<std::string> received;
    // Listens for this bundle id, which the delegate sends as the notification's object, so what
    // is received can be compared with it below.
    auto observer = platform::DistributedNotificationCenter::addObserver(
        AppDelegate::killLauncherNotification, bundleId,
        [&](const std::string&, const std::string& object) { received.push_back(object); });

    // Not running: nothing is posted.
    auto quiet = AppDelegate::create({});
    quiet->terminateLauncherIfRunning();
    // That nothing arrives can only be shown by waiting, so the condition stays false and the full
    // 200 ms pass.
    testsupport::processEventsUntil([] { return false; }, 200ms);
    EXPECT_TRUE(received.empty());

    // The launcher waits: it owns its name.
    const std::string launcherName = platform::SessionBus::launcherBusName();
    // A result that tests false means the name was claimed. From here on this process stands in
    // for the waiting launcher.
    ASSERT_FALSE(platform::SessionBus::claimName(launcherName));
    AppDelegate::create({})->terminateLauncherIfRunning();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{bundleId});
    // Given back so that a later check on this bus does not take the launcher for running.
    platform::SessionBus::releaseName(launcherName);
}
