// A session that outlives a restart: of the program, after a change of language, and of the
// service, which goes away mid-session and comes back on the same port. Neither signs the user
// out, and a relaunch hands nothing of the old program on. A quit ends the program at once, also
// while the helper does not answer, and a start begun meanwhile waits for it to end.

#include "tests/e2e/JourneyFixture.h"
#include "tests/e2e/ProcessInspection.h"

#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/bundle/BuildConfig.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/SessionBusTest.h"

#include <QJsonDocument>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iostream>
#include <iterator>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using e2e::connectionsTo;
using e2e::descendantsOf;
using e2e::descriptorTarget;
using e2e::inheritableDescriptors;
using e2e::ProcessId;
using e2e::running;
using e2e::socketsOf;
using e2e::succeeded;
using namespace std::chrono_literals;

class Session : public e2e::JourneyFixture {
protected:
    void TearDown() override {
        // A relaunched program is no child of the journey's.
        if (running(relaunchedPid)) {
            ::kill(static_cast<pid_t>(relaunchedPid), SIGTERM);
            if (!testsupport::processEventsUntil([&] { return !running(relaunchedPid); },
                                                 stepTimeout))
                ::kill(static_cast<pid_t>(relaunchedPid), SIGKILL);
        }
        JourneyFixture::TearDown();
    }

    qint64 relaunchedPid = 0;
};

TEST_F(Session, GermanAfterTheRelaunchAndStillSignedIn) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(e2e::DesktopSession::Tray::None));
    // The relaunched program keeps the keyring and the output of the first.
    outputFile = home / "velmora.log";
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(becomes([&] { return printed("velmora: first window shown"); })) << appOutput();
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));

    // The language, chosen in the settings as a user does, asks for a restart.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(succeeded(driver.click("changeLanguageButton")));
    ASSERT_TRUE(shows("languagesListWidget"));
    ASSERT_TRUE(succeeded(driver.call(
        {{"op", "activateItem"}, {"name", "languagesListWidget"}, {"text", "Deutsch"}})));
    ASSERT_TRUE(shows("changeButton", enabled));
    screenshot("01-language-chosen", "preferencesWindow");
    ASSERT_TRUE(succeeded(driver.click("changeButton")));
    // The alert already speaks the chosen language.
    ASSERT_TRUE(shows("alertTitleLabel", text("Neustart für die neue Sprache")));
    screenshot("02-restart-alert", "preferencesWindow");
    ASSERT_TRUE(succeeded(driver.click("Jetzt neu starten")));

    // The old program ends; the new one, started by it, takes over the driver's name.
    ASSERT_TRUE(becomes([&] { return app->state() == QProcess::NotRunning; })) << appOutput();
    EXPECT_EQ(app->exitCode(), 0) << appOutput();
    ASSERT_TRUE(becomes([&] {
        relaunchedPid = driver.isUp() ? driver.call({{"op", "pid"}}).value("pid").toInteger() : 0;
        return relaunchedPid > 0 && relaunchedPid != appPid;
    }));
    ASSERT_TRUE(running(relaunchedPid));

    // German, and still signed in: the main window with the demo account.
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_TRUE(openTab("Start", "statusLabel"));
    ASSERT_TRUE(shows("statusLabel", text("Nicht verbunden")));
    screenshot("03-german-home", "mainWindow");
    // Qt's own texts too: the application menu names the keys of its shortcuts in German.
    ASSERT_TRUE(succeeded(driver.click("applicationMenuButton")));
    ASSERT_TRUE(shows("applicationMenu", [](const QJsonObject& menu) {
        const auto shortcuts = menu.value("shortcuts").toArray();
        return shortcuts.contains(QJsonValue("Strg+Q")) && shortcuts.contains(QJsonValue("Strg+,"));
    }));
    ASSERT_TRUE(succeeded(driver.key("applicationMenu", "Escape")));
    ASSERT_TRUE(driver.waitUntilGone("applicationMenu", stepTimeout));
    ASSERT_TRUE(openTab("Konto", "usernameLabel"));
    ASSERT_TRUE(shows("usernameLabel", text(demoUser)));
    ASSERT_TRUE(driver.waitUntilGone("statusLabel", stepTimeout)); // the page's fade is over
    screenshot("04-german-account", "mainWindow");

    // Ctrl+Q quits it.
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_TRUE(becomes([&] { return !running(relaunchedPid); }));
    // Both programs ended cleanly.
    const std::string log = appOutput();
    EXPECT_NE(log.find("velmora: quit"), log.rfind("velmora: quit")) << log;
    const auto settings = storedSettings();
    EXPECT_TRUE(settings.boolForKey("UserPreferences.loggedIn"));
}

// A relaunch hands nothing on: after each one (English to French to German, through the
// Language sheet), the new program holds none of the old one's sockets and no more connections to
// the service than the first program held, nothing of the old one is left (its web engine's
// helpers included), and every descriptor of the new one but its standard streams is closed on
// exec.
TEST_F(Session, TheRelaunchedProgramHoldsNothingOfTheOldOne) {
    outputFile = home / "velmora.log";
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    const int port = std::stoi(serviceURL.substr(serviceURL.rfind(':') + 1));
    std::size_t fresh = 0; // the first program's connections to the service, its pages loaded

    struct Relaunch {
        const char* help;     // the Help tab, in the language before
        const char* language; // chosen in the sheet
        const char* home;     // the Home tab, in the language after
        const char* step;
    };
    qint64 current = appPid;
    for (const Relaunch& relaunch : {Relaunch{"Help", "français", "Accueil", "01-french-home"},
                                     Relaunch{"Aide", "Deutsch", "Start", "02-german-home"}}) {
        SCOPED_TRACE(relaunch.language);
        // The web engine's helpers start with the FAQ page.
        ASSERT_TRUE(openTab(relaunch.help, "supportTabBar"));
        ASSERT_TRUE(succeeded(driver.choose("supportTabBar", "FAQ")));
        ASSERT_TRUE(shows("Web page", [](const QJsonObject& c) {
            return !c.value("title").toString().isEmpty();
        }));
        const auto helpers = descendantsOf(current);
        ASSERT_FALSE(helpers.empty());
        const auto sockets = socketsOf(current);
        if (current == appPid)
            fresh = connectionsTo(current, port);
        std::cout << "e2e: " << current << " holds " << sockets.size() << " sockets ("
                  << connectionsTo(current, port) << " to the service) and " << helpers.size()
                  << " helper processes\n";

        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(succeeded(driver.click("changeLanguageButton")));
        ASSERT_TRUE(shows("languagesListWidget"));
        ASSERT_TRUE(succeeded(driver.call({{"op", "activateItem"},
                                           {"name", "languagesListWidget"},
                                           {"text", relaunch.language}})));
        ASSERT_TRUE(shows("changeButton", enabled));
        ASSERT_TRUE(succeeded(driver.click("changeButton")));
        ASSERT_TRUE(shows("alertButton1000"));
        const ProcessId old = ProcessId::of(current);
        ASSERT_TRUE(succeeded(driver.click("alertButton1000")));

        ASSERT_TRUE(becomes([&] {
            const qint64 pid =
                driver.isUp() ? driver.call({{"op", "pid"}}).value("pid").toInteger() : 0;
            if (pid > 0 && pid != current)
                relaunchedPid = pid;
            return relaunchedPid > 0 && relaunchedPid != current;
        })) << appOutput();
        current = relaunchedPid;
        ASSERT_TRUE(shows("appMainView"));
        ASSERT_TRUE(openTab(relaunch.home, "statusLabel"));
        screenshot(relaunch.step, "mainWindow");

        // Nothing of the old one is left.
        EXPECT_TRUE(becomes([&] {
            return !old.runs() && std::none_of(helpers.begin(), helpers.end(),
                                               [](const ProcessId& p) { return p.runs(); });
        })) << appOutput();
        // Nothing of it is held, and no more than a fresh start holds.
        std::vector<std::string> inherited;
        const auto now = socketsOf(current);
        std::set_intersection(now.begin(), now.end(), sockets.begin(), sockets.end(),
                              std::back_inserter(inherited));
        EXPECT_TRUE(inherited.empty()) << inherited.size() << " sockets of the old program";
        EXPECT_TRUE(becomes([&] { return connectionsTo(current, port) <= fresh; }))
            << connectionsTo(current, port) << " connections to the service";
        std::cout << "e2e: the relaunched " << current << " holds " << socketsOf(current).size()
                  << " sockets, " << connectionsTo(current, port) << " to the service\n";
        EXPECT_EQ(descriptorTarget(current, 0), "/dev/null");
        EXPECT_EQ(descriptorTarget(current, 1), outputFile.string());
        // A library's descriptor open for a moment without the flag is gone at the next look.
        std::vector<int> inheritable;
        EXPECT_TRUE(becomes([&] {
            inheritable = inheritableDescriptors(current);
            return inheritable == std::vector<int>{0, 1, 2};
        })) << testing::PrintToString(inheritable);
    }
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_TRUE(becomes([&] { return !running(relaunchedPid); }));
}

// Under a window manager, with a panel along the top: the main window comes back exactly where
// the user left it, frame included (no title bar's creep), and a place under the panel or off
// the screen comes back wholly on the screen's free area.
TEST_F(Session, TheWindowComesBackWhereItWasFrameIncluded) {
    ASSERT_NO_FATAL_FAILURE(startDesktop(e2e::DesktopSession::Tray::XEmbed));
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    // Framed: the window manager's title bar above the window's inside.
    const auto framed = [&] {
        const QJsonObject main = window("mainWindow");
        return rectOf(main.value("geometry")).top() > rectOf(main.value("frame")).top();
    };
    ASSERT_TRUE(becomes(framed));

    // Moved by the user; the settings window opens over it, wholly on the free area.
    const QPoint place(137, 91);
    ASSERT_TRUE(succeeded(
        driver.call({{"op", "move"}, {"name", "mainWindow"}, {"x", place.x()}, {"y", place.y()}})));
    ASSERT_TRUE(becomes([&] {
        return rectOf(window("mainWindow").value("frame")).topLeft() == place;
    })) << QJsonDocument(window("mainWindow")).toJson().toStdString();
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(becomes([&] {
        const QJsonObject settings = window("preferencesWindow");
        return rectOf(settings.value("geometry")).top() > rectOf(settings.value("frame")).top();
    }));
    const QJsonObject settings = window("preferencesWindow");
    EXPECT_TRUE(rectOf(settings.value("available")).contains(rectOf(settings.value("frame"))))
        << QJsonDocument(settings).toJson().toStdString();
    screenshotDesktop("01-moved-with-settings");
    ASSERT_NO_FATAL_FAILURE(closeSettings());

    // Each relaunch: the frame where it was, to the pixel.
    const auto relaunch = [&] {
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
        ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
        ASSERT_TRUE(shows("appMainView"));
        ASSERT_TRUE(becomes(framed));
    };
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_NO_FATAL_FAILURE(relaunch());
        EXPECT_TRUE(becomes([&] {
            return rectOf(window("mainWindow").value("frame")).topLeft() == place;
        })) << QJsonDocument(window("mainWindow")).toJson().toStdString();
    }
    screenshotDesktop("02-relaunched-in-place");

    // A place under the panel, or off the screen, comes back wholly on the free area.
    for (const char* stored : {"137 0", "1200 700"}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
        storedSettings().set("NSWindow Frame VelmoraMainWindow", std::string(stored));
        ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
        ASSERT_TRUE(shows("appMainView"));
        ASSERT_TRUE(becomes(framed));
        ASSERT_TRUE(becomes([&] {
            const QJsonObject main = window("mainWindow");
            return rectOf(main.value("available")).contains(rectOf(main.value("frame")));
        })) << QJsonDocument(window("mainWindow")).toJson().toStdString();
    }
    screenshotDesktop("03-kept-off-the-panel");
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

TEST_F(Session, TheServiceGoesAwayAndComesBackWithoutASignOut) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(openTab("Account", "usernameLabel"));
    ASSERT_TRUE(shows("subscriptionStatusLabel", text("Active")));
    ASSERT_TRUE(openTab("Home", "statusLabel"));

    // The service stops: the account page cannot load, and says so.
    const QString port = QString::fromStdString(serviceURL.substr(serviceURL.rfind(':') + 1));
    service->terminate();
    ASSERT_TRUE(service->waitForFinished(30000));
    ASSERT_TRUE(succeeded(driver.click("Account")));
    ASSERT_TRUE(shows("alertTitleLabel", text("Something went wrong")));
    screenshot("01-service-unreachable", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));

    // Back on the same port: the same account loads again, still signed in, and connects.
    ASSERT_NO_FATAL_FAILURE(startService({"--port", port}));
    ASSERT_EQ(serviceURL.substr(serviceURL.rfind(':') + 1), port.toStdString());
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(openTab("Account", "usernameLabel"));
    ASSERT_TRUE(shows("usernameLabel", text(demoUser)));
    ASSERT_TRUE(shows("subscriptionStatusLabel", text("Active")));
    ASSERT_TRUE(driver.waitUntilGone("statusLabel", stepTimeout));
    screenshot("02-service-back", "mainWindow");
    EXPECT_FALSE(driver.control("loginView"));
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    screenshot("03-connected", "mainWindow");
}

// The program quits while a stand-in helper on its helper socket takes every connection and never
// answers, and another start follows.
class QuitWithASilentHelper : public Session {
protected:
    // Signed in, the keyring kept for the second start, the helper's socket the stand-in's; with
    // `extra` in the environment.
    void startSignedInWithTheSilentHelper(QProcessEnvironment extra = {}) {
        extra.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
        extra.insert("VELMORA_HELPER_SOCKET", QString::fromStdString(silentSocket.string()));
        ASSERT_NO_FATAL_FAILURE(startSignedIn(extra));
    }

    // The program again, as a user who starts it once more, beside the one that quits.
    void startSecond() {
        quitting = appPid;
        second.setProcessEnvironment(app->processEnvironment());
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(VELMORA_SOURCE_DIR "/scripts/with-keyring", {VELMORA_PROGRAM});
        ASSERT_TRUE(second.waitForStarted(10000));
    }
    bool secondPrinted(const std::string& line) {
        secondOutput += second.readAll().toStdString();
        return secondOutput.find(line) != std::string::npos;
    }

    // Waits for the quitting program to end: how long after `quit` it went. Whether the second
    // start had started while it still ran goes to `together` (its output is read before the
    // first is looked at, so a start just after the end is never counted).
    std::chrono::milliseconds quittingProgramGoes(std::chrono::steady_clock::time_point quit) {
        std::optional<std::chrono::steady_clock::time_point> gone;
        EXPECT_TRUE(becomes([&] {
            const bool started = secondPrinted("velmora: started");
            if (running(quitting)) {
                together = together || started;
                return false;
            }
            gone = std::chrono::steady_clock::now();
            return true;
        }));
        const auto after =
            std::chrono::duration_cast<std::chrono::milliseconds>(gone.value_or(quit) - quit);
        std::cout << "e2e: the quitting program was gone " << after.count()
                  << " ms after the quit\n";
        EXPECT_TRUE(printed("velmora: quit")) << appOutput();
        return after;
    }

    // The second start runs once the first has gone (the driver's name its), and quits at once
    // too.
    void secondRunsAndQuits() {
        EXPECT_FALSE(together) << "the second start ran beside the first:\n" << secondOutput;
        ASSERT_TRUE(becomes([&] { return secondPrinted("velmora: started"); })) << secondOutput;
        ASSERT_TRUE(becomes([&] {
            relaunchedPid =
                driver.isUp() ? driver.call({{"op", "pid"}}).value("pid").toInteger() : 0;
            return relaunchedPid > 0 && relaunchedPid != quitting;
        }));
        ASSERT_TRUE(shows("appMainView"));
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_TRUE(second.waitForFinished(int(testsupport::scaledForSanitizer(10s).count())))
            << secondOutput;
        EXPECT_EQ(second.exitCode(), 0) << secondOutput;
    }

    const std::filesystem::path silentSocket = home / "silent-helper.sock";
    const helpertest::StandInHelper silentHelper{silentSocket,
                                                 helpertest::StandInHelper::Unanswering::silent};
    QProcess second;
    std::string secondOutput;
    qint64 quitting = 0;
    bool together = false;
};

// The kill switch switched off while the helper never answers: Ctrl+Q ends the process at once,
// the switch-off still owed; a start begun half a second later never runs beside it, and runs
// once it has ended. The first lives on for two seconds once its bus connection has closed at
// its end (as a slow exit does), its name free meanwhile.
TEST_F(QuitWithASilentHelper, CtrlQEndsTheProcessAtOnceAndKeepsTheSwitchOffOwed) {
    if (std::string_view(platform::buildconfig::releaseCode) != "DEV")
        GTEST_SKIP() << "VELMORA_END_HOLD is read only in a development build";
    storedSettings().set(std::string(demoUser) + ".enableIKS", true);
    QProcessEnvironment slowExit;
    slowExit.insert("VELMORA_END_HOLD", "2");
    ASSERT_NO_FATAL_FAILURE(startSignedInWithTheSilentHelper(slowExit));

    // Switched off through the real switch: it shows off at once, the helper never answers.
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", checked));
    ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
    ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
    ASSERT_TRUE(becomes([&] { return silentHelper.connections() > 0; }));
    screenshot("01-switched-off", "preferencesWindow");

    ASSERT_TRUE(succeeded(driver.key("preferencesWindow", "Ctrl+Q")));
    const auto quit = std::chrono::steady_clock::now();
    ASSERT_TRUE(becomes([&] { return std::chrono::steady_clock::now() - quit >= 500ms; }));
    ASSERT_NO_FATAL_FAILURE(startSecond());
    EXPECT_LT(quittingProgramGoes(quit), testsupport::scaledForSanitizer(3s) + 2s) << appOutput();
    EXPECT_TRUE(printed("(VELMORA_END_HOLD)")) << appOutput();
    ASSERT_NO_FATAL_FAILURE(secondRunsAndQuits());

    // Still owed, and the switch still off.
    const auto settings = storedSettings();
    EXPECT_TRUE(settings.boolForKey("AppPreference.killSwitchOffPending"));
    EXPECT_FALSE(settings.boolForKey(std::string(demoUser) + ".enableIKS"));
}

// A quit while connected waits for the firewall's switch-off (3 s at most) and is decided from
// the "Yes": a start meanwhile is not handed to the quitting program but waits, then runs.
TEST_F(QuitWithASilentHelper, AStartWhileTheProgramQuitsWaitsForItsEndAndThenRuns) {
    ASSERT_NO_FATAL_FAILURE(startSignedInWithTheSilentHelper());
    ASSERT_TRUE(openTab("Home", "statusLabel"));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_TRUE(shows("alertButton1000"));
    ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    const auto quit = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(startSecond());

    ASSERT_TRUE(becomes([&] {
        return secondPrinted("this start waits for it to end") || !running(quitting);
    })) << secondOutput;
    // Met while the first still quits: always in a plain build, whose start takes well under the
    // firewall's 3 s; a sanitizer's start may take longer and find the first gone.
    if (testsupport::sanitizerSlowdown() == 1) {
        EXPECT_TRUE(secondPrinted("this start waits for it to end")) << secondOutput;
    }
    EXPECT_FALSE(secondPrinted("already running")) << secondOutput;
    EXPECT_LT(quittingProgramGoes(quit), testsupport::scaledForSanitizer(5s)) << appOutput();
    EXPECT_TRUE(printed("the firewall did not answer in time")) << appOutput();
    ASSERT_NO_FATAL_FAILURE(secondRunsAndQuits());
}

// The program quits while the helper hangs before it takes any connection: its listening queue is
// full and never drained.
class QuitWithAHungHelper : public Session {
protected:
    const std::filesystem::path hungSocket = home / "hung-helper.sock";
    const helpertest::StandInHelper hungHelper{hungSocket,
                                               helpertest::StandInHelper::Unanswering::full};
};

// The kill switch switched off, its request still waiting for room in the helper's queue: Ctrl+Q a
// second later ends the process at once, and the switch-off stays owed.
TEST_F(QuitWithAHungHelper, CtrlQEndsTheProcessAtOnceAndKeepsTheSwitchOffOwed) {
    storedSettings().set(std::string(demoUser) + ".enableIKS", true);
    QProcessEnvironment extra;
    extra.insert("VELMORA_HELPER_SOCKET", QString::fromStdString(hungSocket.string()));
    ASSERT_NO_FATAL_FAILURE(startSignedIn(extra));
    ASSERT_NO_FATAL_FAILURE(openSettings());
    ASSERT_TRUE(shows("killSwitchSwitch", checked));
    ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
    ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
    const auto switchedOff = std::chrono::steady_clock::now();
    ASSERT_TRUE(becomes([&] { return std::chrono::steady_clock::now() - switchedOff >= 1s; }));

    ASSERT_TRUE(succeeded(driver.key("preferencesWindow", "Ctrl+Q")));
    const auto quit = std::chrono::steady_clock::now();
    ASSERT_TRUE(becomes([&] { return !running(appPid); })) << appOutput();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - quit);
    std::cout << "e2e: the program was gone " << after.count() << " ms after the quit\n";
    EXPECT_LT(after, testsupport::scaledForSanitizer(2s)) << appOutput();
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_EQ(hungHelper.connections(), 0u);

    const auto settings = storedSettings();
    EXPECT_TRUE(settings.boolForKey("AppPreference.killSwitchOffPending"));
    EXPECT_FALSE(settings.boolForKey(std::string(demoUser) + ".enableIKS"));
}

// A session's end as its teardown goes: TERM to the display server and the program together, or
// to the display server alone (Qt then ends the process itself, from inside the event loop),
// connected with the kill switch on. No run crashes, and the kill switch is off after each, or its
// switch-off owed and carried out by the next start. Three runs of each against a stand-in helper
// that answers as the helper would, its switch-off late enough to come while the process ends;
// as root, three of each again against the real helper, its table looked at.
class SessionEnd : public Session {
protected:
    void SetUp() override {
        Session::SetUp();
        keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));
        withTheStandIn = keyring;
        withTheStandIn.insert("VELMORA_HELPER_SOCKET",
                              QString::fromStdString(standInSocket.string()));
    }

    struct Run {
        bool standIn;
        bool together; // the program too, or the display alone
    };

    // Whether the kill switch holds: the stand-in was told to load it, or the table is loaded.
    bool killSwitchHolds(const Run& run) {
        return run.standIn ? loaded.load() : firewallTablePresent();
    }

    QProcessEnvironment keyring;
    QProcessEnvironment withTheStandIn;
    const std::filesystem::path standInSocket = home / "stand-in-helper.sock";
    std::atomic<bool> loaded{false};
    const helpertest::StandInHelper standIn{
        standInSocket, [this](const std::vector<std::string>& arguments) {
            using helpertest::StandInHelper;
            const std::string& word = arguments.front();
            if (word == HelperProtocol::getVersion)
                return StandInHelper::Answer{{}, HelperInfo::CFBundleShortVersionString};
            if (word == HelperProtocol::enableFirewall)
                loaded = true;
            if (word == HelperProtocol::disableFirewall) {
                std::this_thread::sleep_for(150ms);
                loaded = false;
            }
            if (word == HelperProtocol::isAnyFirewallEnabled)
                return StandInHelper::Answer{{}, loaded ? 0 : 1};
            return StandInHelper::Answer{{}, 0};
        }};
};

TEST_F(SessionEnd, TheDisplayGoingAwayNeverCrashesTheProgramNorLeavesAKillSwitchWithNothingOwed) {
    if (display.display().empty())
        GTEST_SKIP() << "no display server to end: " << display.failure();
    std::vector<Run> runs;
    for (const bool standIn : {true, false})
        for (int i = 0; i < 6 && (standIn || killSwitchChecked()); ++i)
            runs.push_back({standIn, i % 2 == 0});
    if (!killSwitchChecked())
        std::cout << "e2e: " << killSwitchUnavailable << "; the stand-in helper's runs only\n";
    storedSettings().set(std::string(demoUser) + ".enableIKS", true);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        const std::string name =
            std::to_string(i + 1) + (run.standIn ? ", the stand-in" : ", the helper") +
            (run.together ? ": the display and the program" : ": the display alone");
        SCOPED_TRACE(name);
        const auto& environment = run.standIn ? withTheStandIn : keyring;
        if (i == 0) {
            ASSERT_NO_FATAL_FAILURE(startSignedIn(environment));
        } else {
            display.startAgain();
            ASSERT_FALSE(display.display().empty()) << display.failure();
            output.clear();
            ASSERT_NO_FATAL_FAILURE(startApplication(environment));
            ASSERT_TRUE(shows("appMainView"));
            // A switch-off owed by the run before is carried out at the start.
            ASSERT_TRUE(becomes([&] { return !killSwitchHolds(run); })) << appOutput();
        }
        ASSERT_TRUE(openTab("Home", "statusLabel"));
        ASSERT_TRUE(succeeded(driver.click("Connect")));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
        ASSERT_TRUE(becomes([&] { return killSwitchHolds(run); })) << appOutput();

        const auto ended = std::chrono::steady_clock::now();
        if (run.together)
            ::kill(static_cast<pid_t>(appPid), SIGTERM);
        ::kill(display.pid(), SIGTERM);
        display.end();
        ASSERT_TRUE(becomes([&] { return app->state() == QProcess::NotRunning; })) << appOutput();
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - ended);
        // The keyring's script hands on the program's status, 128 and more for a signal.
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_LT(app->exitCode(), 128) << appOutput();
        EXPECT_EQ(appOutput().find("Sanitizer"), std::string::npos) << appOutput();
        EXPECT_TRUE(printed("velmora: quit")) << appOutput();
        const bool owed = storedSettings().boolForKey("AppPreference.killSwitchOffPending");
        const bool holds = killSwitchHolds(run);
        std::cout << "e2e: " << name << ": ended with status " << app->exitCode() << " after "
                  << took.count() << " ms; the kill switch " << (holds ? "holds" : "is off")
                  << (owed ? ", its switch-off owed" : "") << "\n";
        EXPECT_TRUE(!holds || owed) << "a kill switch left behind and nothing owed:\n"
                                    << appOutput();
    }
}

} // namespace
