#pragma once

// The set-up every journey shares: the real program, started on a fresh machine (no account,
// empty settings), against devservice on a free port, on an Xvfb display and a D-Bus bus of its
// own, driven through its controls by name. Each step waits on what the windows show, never on
// time, and leaves a screenshot in build/screenshots/e2e/<test>.

#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/AppDriver.h"
#include "tests/e2e/DesktopSession.h"
#include "tests/e2e/XvfbDisplay.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

namespace e2e {

// The country the journeys connect to (devservice's inventory has it).
inline const QString country = "Germany";

class JourneyFixture : public ::testing::Test {
protected:
    JourneyFixture() = default;
    // On an Xvfb screen of `screenSize` ("1366x768") in place of the usual 1280 by 800.
    explicit JourneyFixture(const std::string& screenSize) : display(screenSize) {}

    void SetUp() override;
    void TearDown() override;

    // Generous: CI runs this under load.
    static constexpr std::chrono::seconds startTimeout{120};
    static constexpr std::chrono::seconds stepTimeout{60};

    static int run(const QStringList& command);
    static int run(std::initializer_list<std::string> command);

    // HOME and the XDG folders inside the journey's own folder, English.
    QProcessEnvironment environment() const;

    // devservice on a port the system picks, read back from what it prints, with `arguments`
    // beside the fixture's own.
    void startService(const QStringList& arguments = {});
    // devservice again with other arguments (before the program starts: its address changes).
    void restartService(const QStringList& arguments);
    // Ends devservice: every server the program talks to is down.
    void stopService();

    // As root: the helper daemon inside a network namespace of the journey's own, on a socket of
    // its own, with the real nft, so the kill switch's table lands in that namespace alone.
    // Otherwise `killSwitchUnavailable` says why the kill switch is not checked.
    void startHelper();
    // The helper daemon once more, after the journey ended it: in the same namespace, on the same
    // socket, with the same rule folder.
    void startHelperAgain();
    // The nft the helper daemon runs (the real one unless a journey sets another before it
    // starts the daemon again).
    std::filesystem::path helperNft = helpertest::NetworkNamespace::nft;
    bool killSwitchChecked() const { return killSwitchUnavailable.empty(); }
    // Whether the kill switch's table is loaded in the helper's namespace.
    bool firewallTablePresent() const;
    ::testing::AssertionResult firewallBecomes(bool present) const;

    // A document written to devservice's document service as the cloud console would: `path`
    // below the database's documents, `fields` in the wire format ({"name": {"string": ...}}).
    void putCloudDocument(const std::string& path, const std::string& fields);
    static std::string cloudText(const std::string& value);
    // What devservice's analytics collector has received so far, oldest first.
    QJsonArray collectedEvents() const;
    // An in-app message for every user.
    void publishMessage(const std::string& id, const std::string& title);
    // Waits until the Notifications tab (chosen when no message row shows) lists a message of
    // that title, or with `listed` false no longer lists one.
    ::testing::AssertionResult listsMessage(const QString& title, bool listed = true);

    // A window manager (and a classic tray) on the journey's display, before the program starts;
    // without Xvfb the journey is skipped.
    void startDesktop(DesktopSession::Tray tray);
    // A picture of the whole screen as the user sees it, frames, panel and tray included.
    void screenshotDesktop(const std::string& step);
    // The program's window named `name` as "windows" describes it (frame, geometry, available).
    QJsonObject window(const QString& name) const;
    static QRect rectOf(const QJsonValue& value);

    // The program, with an unlocked throwaway keyring on the journey's own bus, talking to the
    // journey's devservice, with the widget driver loaded; `extra` is added to its environment.
    void startApplication(const QProcessEnvironment& extra = {});
    // When set before the start, the program writes its output to this file instead of a pipe,
    // so a program it starts again (a relaunch, which inherits the output) can still write.
    std::filesystem::path outputFile;

    // The environment that puts a stand-in for the desktop's opener (xdg-open) first on the
    // program's PATH: it records the addresses and files the program hands to the desktop, and
    // the Qt variables of the environment it was started with.
    QProcessEnvironment recordingOpener();
    // What the program handed to the desktop's opener so far, oldest first.
    QStringList handedToDesktop() const;
    // The Qt variables ("QT_…=…", "QTWEBENGINE_…=…") the opener was started with, each time.
    QStringList openersQtVariables() const;

    std::string appOutput();
    bool printed(const std::string& line) { return appOutput().find(line) != std::string::npos; }

    // This test's screenshot folder, build/screenshots/e2e/<test>.
    static std::filesystem::path screenshotDir();
    // Once the window has settled: two pictures in a row alike and no animation of its running,
    // or, for a window that keeps moving, the last one after a while. What the picture shows
    // passes the screen tests' layout check (overlaps, text over text, cut text, a window larger
    // than the screen, contrast); a problem fails the test. screenshotDesktop checks the
    // program's windows so too.
    void screenshot(const std::string& step, const QString& window);

    // Waits for the control, with the shown controls as the failure message.
    ::testing::AssertionResult shows(const QString& name,
                                     const std::function<bool(const QJsonObject&)>& condition = {},
                                     std::chrono::milliseconds timeout = stepTimeout);
    // Waits until `condition` holds, with the shown controls as the failure message.
    ::testing::AssertionResult becomes(const std::function<bool()>& condition,
                                       std::chrono::milliseconds timeout = stepTimeout);

    // The settings window, with the main window's shortcut.
    void openSettings();
    void closeSettings();

    // Signs in with `user` and `password` on the shown sign-in screen, typed in as a user would.
    void signIn(const QString& user, const QString& password);
    // The first start (with `extra` in its environment): the sign-in screen, then the demo
    // account signed in.
    void startSignedIn(const QProcessEnvironment& extra = {});
    // Switches to the main window's tab named `tab` until `shown` is on screen.
    ::testing::AssertionResult openTab(const QString& tab, const QString& shown);
    // Clicks the side panel's row named `name` once it is listed (it connects there; while
    // connected, the change-of-location alert asks first).
    void clickSidePanelRow(const QString& name);

    std::filesystem::path autostart() const;

    // Closes the sign-in window: with no status item to bring it back, the program quits.
    void quitByClosingTheSignInWindow();
    void waitForCleanExit();

    // The settings the program keeps (read once it has ended).
    platform::UserDefaults storedSettings() const;
    // The accessible names of the shown controls with the object name `name`.
    QStringList shownNames(const QString& name) const;

    // A control that shows `expected` itself or in a label or button inside it.
    static std::function<bool(const QJsonObject&)> showing(const QString& expected);
    static bool checked(const QJsonObject& control) { return control.value("checked").toBool(); }
    static bool unchecked(const QJsonObject& control) { return !checked(control); }
    static bool enabled(const QJsonObject& control) { return control.value("enabled").toBool(); }
    static bool pending(const QJsonObject& control) { return control.value("pending").toBool(); }
    // Wholly seen without scrolling, on the screen's free area.
    static bool inView(const QJsonObject& control) { return control.value("inView").toBool(); }
    static std::function<bool(const QJsonObject&)> text(const QString& expected);

    static constexpr const char* nft = helpertest::NetworkNamespace::nft;
    static constexpr const char* demoUser = "velmora-demo";
    static constexpr const char* demoPassword = "demo-vpn-pass";
    // The demo login's other VPN account: no add-ons.
    static constexpr const char* secondUser = "velmora-second";
    static constexpr const char* secondPassword = "second-vpn-pass";
    // After a disconnect by hand the program asks, at random, whether it helped (or for a
    // rating); unless `askAfterDisconnect`, the demo login's accounts have answered both before,
    // so no prompt comes between steps.
    static constexpr const char* answeredPrompts[] = {"desiredOutcomeAchieved", "ratedOnStore"};
    bool askAfterDisconnect = false;

    testsupport::TempDir home{"velmora-e2e"};
    std::filesystem::path keys;
    testsupport::PrivateBus bus;
    testsupport::FakeNotificationService notices;
    std::unique_ptr<helpertest::NetworkNamespace> network;
    std::unique_ptr<helpertest::HelperDaemon> helper;
    std::unique_ptr<helpertest::DaemonKeepAlive> keepAlive;
    std::string killSwitchUnavailable;
    XvfbDisplay display;
    std::unique_ptr<DesktopSession> desktop; // ends before the display
    AppDriver driver{bus.address()};
    std::unique_ptr<QProcess> service;
    std::string serviceURL;
    std::unique_ptr<QProcess> app;
    qint64 appPid = 0;
    std::string output;

private:
    // Pictures the window named `window` (every shown one when empty) into `file` until it has
    // settled (or a while has passed); answers the layout problems of the last picture.
    QJsonArray settledPicture(const std::filesystem::path& file, const QString& window);
    static void expectLaidOut(const std::string& step, const QJsonArray& problems);
};

} // namespace e2e
