// The application as a user meets it: the real program, started on a fresh machine (no account,
// empty settings), against devservice on a free port, driven through its controls by name. Each
// step waits on what the windows show, never on time, and leaves a screenshot in
// build/screenshots/e2e.

#include "platform/defaults/UserDefaults.h"
#include "tests/e2e/AppDriver.h"
#include "tests/e2e/XvfbDisplay.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <iostream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::succeeded;

// Generous: CI runs this under load.
constexpr auto startTimeout = 120s;
constexpr auto stepTimeout = 60s;

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureCoreApplication();
        keys = home / "config" / "com.velmora.app.mac" / "VelmoraKeys.json";
        ASSERT_EQ(run({VELMORA_SOURCE_DIR "/scripts/make-dev-keys", keys.string()}), 0);
        startService();
        if (display.display().empty())
            std::cout << "e2e: " << display.failure() << "; the application runs offscreen\n";
    }

    void TearDown() override {
        if (HasFailure() && app && app->state() == QProcess::NotRunning)
            std::cout << "velmora ended early, exit code " << app->exitCode() << "\n";
        // The program itself first: its keyring wrapper waits for it.
        if (app && app->state() != QProcess::NotRunning && appPid > 0)
            ::kill(static_cast<pid_t>(appPid), SIGTERM);
        for (QProcess* process : {app.get(), service.get()}) {
            if (!process || process->state() == QProcess::NotRunning)
                continue;
            if (process != app.get() || appPid <= 0)
                process->terminate();
            if (!process->waitForFinished(30000)) {
                if (process == app.get() && appPid > 0)
                    ::kill(static_cast<pid_t>(appPid), SIGKILL);
                process->kill();
                process->waitForFinished(30000);
            }
        }
        if (HasFailure() && app)
            std::cout << "velmora's output:\n" << appOutput() << "\n";
    }

    static int run(const QStringList& command) {
        QProcess process;
        process.start(command.front(), command.mid(1));
        process.waitForFinished(60000);
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    static int run(std::initializer_list<std::string> command) {
        QStringList list;
        for (const auto& part : command)
            list << QString::fromStdString(part);
        return run(list);
    }

    QProcessEnvironment environment() const {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString((home / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
        environment.insert("LANGUAGE", "en");
        environment.insert("LC_ALL", "C.UTF-8");
        return environment;
    }

    // devservice on a port the system picks, read back from what it prints.
    void startService() {
        service = std::make_unique<QProcess>();
        service->setProcessEnvironment(environment());
        service->setProcessChannelMode(QProcess::MergedChannels);
        service->start(VELMORA_DEVSERVICE, {"--port", "0", "--data",
                                            QString::fromStdString((home / "service").string()),
                                            "--keys", QString::fromStdString(keys.string())});
        std::string output;
        const std::string marker = "devservice: listening on ";
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] {
                output += service->readAll().toStdString();
                const auto at = output.find(marker);
                return at != std::string::npos && output.find('\n', at) != std::string::npos;
            },
            startTimeout))
            << output;
        const auto at = output.find(marker) + marker.size();
        serviceURL = output.substr(at, output.find('\n', at) - at);
    }

    // The program, with an unlocked throwaway keyring on the journey's own bus, talking to the
    // journey's devservice, with the widget driver loaded.
    void startApplication() {
        auto environment = this->environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
        environment.insert("VELMORA_SERVICE_URL", QString::fromStdString(serviceURL));
        environment.insert("QT_PLUGIN_PATH", VELMORA_DRIVER_PLUGIN_DIR);
        environment.insert("QT_QPA_GENERIC_PLUGINS", "velmoradriver");
        environment.remove("WAYLAND_DISPLAY");
        if (display.display().empty()) {
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            environment.insert("QT_QPA_PLATFORM", "xcb");
            environment.insert("DISPLAY", QString::fromStdString(display.display()));
        }
        app = std::make_unique<QProcess>();
        app->setProcessEnvironment(environment);
        app->setProcessChannelMode(QProcess::MergedChannels);
        app->start(VELMORA_SOURCE_DIR "/scripts/with-keyring", {VELMORA_PROGRAM});
        ASSERT_TRUE(driver.waitUntilUp(startTimeout)) << appOutput();
        appPid = driver.call({{"op", "pid"}}).value("pid").toInteger();
        ASSERT_GT(appPid, 0);
    }

    std::string appOutput() {
        if (app)
            output += app->readAll().toStdString();
        return output;
    }

    bool printed(const std::string& line) { return appOutput().find(line) != std::string::npos; }

    // Once the window has settled: two pictures in a row alike (animations over), or, for a
    // window that keeps moving, the last one after a while.
    void screenshot(const std::string& step, const QString& window) {
        const fs::path file = fs::path(VELMORA_E2E_SCREENSHOT_DIR) / (step + ".png");
        std::string previous;
        testsupport::processEventsUntil(
            [&] {
                EXPECT_TRUE(succeeded(driver.screenshot(file, window))) << step;
                std::string current = fs::exists(file) ? testsupport::readFile(file) : "";
                const bool settled = !current.empty() && current == previous;
                previous = std::move(current);
                return settled;
            },
            15s);
        EXPECT_TRUE(fs::exists(file)) << step;
    }

    // Waits for the control, with the shown controls as the failure message.
    ::testing::AssertionResult
    shows(const QString& name, const std::function<bool(const QJsonObject&)>& condition = {}) {
        if (driver.waitFor(name, condition, stepTimeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "\"" << name.toStdString() << "\" not shown as expected; "
               << driver.shownControls();
    }

    // Settings, from the shown window's settings entry (the signed-in window has none yet): launch
    // at login writes the login launcher's autostart entry; the protocol, chosen by hand, is kept.
    void changeSettings(const std::string& stepPrefix) {
        ASSERT_TRUE(shows("preferencesWindow"));
        ASSERT_TRUE(shows("startOnLaunchSwitch", unchecked));
        ASSERT_TRUE(succeeded(driver.click("startOnLaunchSwitch")));
        ASSERT_TRUE(shows("startOnLaunchSwitch", checked));
        ASSERT_TRUE(
            testsupport::processEventsUntil([&] { return fs::exists(autostart()); }, stepTimeout));
        EXPECT_NE(testsupport::readFile(autostart()).find("VelmoraLauncher"), std::string::npos)
            << testsupport::readFile(autostart());
        screenshot(stepPrefix + "-launch-at-login", "preferencesWindow");

        // Automatic off (confirmed in its alert), then IKEv2 from the pop-up, kept when the
        // window opens again.
        ASSERT_TRUE(succeeded(driver.click("protocolTabButton")));
        ASSERT_TRUE(shows("automaticProtocolSwitch", checked));
        ASSERT_TRUE(succeeded(driver.click("automaticProtocolSwitch")));
        ASSERT_TRUE(shows("alertDialog"));
        screenshot(stepPrefix + "-protocol-alert", "preferencesWindow");
        ASSERT_TRUE(succeeded(driver.click("Turn Off")));
        ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
        ASSERT_TRUE(shows("automaticProtocolSwitch", unchecked));
        ASSERT_TRUE(shows("protocolComboBox",
                          [](const QJsonObject& c) { return c.value("enabled").toBool(); }));
        ASSERT_TRUE(succeeded(driver.choose("protocolComboBox", "IKEv2")));
        ASSERT_TRUE(shows("protocolComboBox", text("IKEv2")));
        screenshot(stepPrefix + "-protocol", "preferencesWindow");
        ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "protocolComboBox"}})));
        ASSERT_TRUE(driver.waitUntilGone("preferencesWindow", stepTimeout));
    }

    fs::path autostart() const {
        return home / "config" / "autostart" / "com.velmora.app.mac.launcher.desktop";
    }

    // Ends the program as the session's end does, and waits for a clean exit.
    void quit() {
        ::kill(static_cast<pid_t>(appPid), SIGTERM);
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return app->state() == QProcess::NotRunning; }, stepTimeout))
            << appOutput();
        EXPECT_EQ(app->exitCode(), 0) << appOutput();
        EXPECT_TRUE(printed("velmora: quit")) << appOutput();
    }

    // The account record the program keeps in its settings (read once it has ended).
    bool storedLoggedIn() const {
        const std::string domain = "com.velmora.app.mac";
        platform::UserDefaults defaults(home / "config" / domain / (domain + ".defaults.sqlite"));
        return defaults.boolForKey("UserPreferences.loggedIn");
    }

    static bool checked(const QJsonObject& control) { return control.value("checked").toBool(); }
    static bool unchecked(const QJsonObject& control) { return !checked(control); }
    static std::function<bool(const QJsonObject&)> text(const QString& expected) {
        return [expected](const QJsonObject& control) {
            return control.value("text").toString() == expected;
        };
    }

    testsupport::TempDir home{"velmora-e2e"};
    fs::path keys;
    testsupport::PrivateBus bus;
    e2e::XvfbDisplay display;
    e2e::AppDriver driver{bus.address()};
    std::unique_ptr<QProcess> service;
    std::string serviceURL;
    std::unique_ptr<QProcess> app;
    qint64 appPid = 0;
    std::string output;
};

TEST_F(Journey, SignInConnectDisconnectSignOutAndQuit) {
    ASSERT_NO_FATAL_FAILURE(startApplication());

    // First start, no account: the sign-in screen.
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return printed("velmora: first window shown"); }, stepTimeout))
        << appOutput();
    ASSERT_TRUE(shows("Sign in"));
    screenshot("01-sign-in", "mainWindow");

    // The demo account, typed in as a user would, against the journey's devservice.
    ASSERT_TRUE(succeeded(driver.type("Email or username", "velmora-demo")));
    ASSERT_TRUE(succeeded(driver.type("Password", "demo-vpn-pass")));
    ASSERT_TRUE(shows("Email or username", text("velmora-demo")));
    ASSERT_TRUE(succeeded(driver.click("Sign in")));
    ASSERT_TRUE(shows("appMainView"));
    // A first sign-in turns to the Locations tab as the window settles; then Home is chosen
    // (again, if the turn came after the click) until the home page shows its location card.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const bool shown = driver.control("locationNameLabel").has_value();
            if (!shown)
                driver.click("Home");
            return shown;
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("02-main-window", "mainWindow");

    // Connect from the home page to the recommended location with the simulated engine: the
    // location card, the traffic figures; then disconnect.
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(shows("locationNameLabel"));
    ASSERT_TRUE(succeeded(driver.click("connectButton")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(shows("locationNameLabel", [](const QJsonObject& c) {
        return c.value("text").toString().startsWith("Sweden City");
    }));
    screenshot("03-connected", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("connectButton")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("04-disconnected", "mainWindow");

    // The account page shows the signed-in account.
    ASSERT_TRUE(succeeded(driver.click("Account")));
    ASSERT_TRUE(shows("usernameLabel", text("velmora-demo")));
    ASSERT_TRUE(shows("subscriptionStatusLabel", text("Active")));
    screenshot("05-account", "mainWindow");

    // Sign out: back on the sign-in screen.
    ASSERT_TRUE(succeeded(driver.click("Log out")));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(driver.waitUntilGone("appMainView", stepTimeout));
    screenshot("06-signed-out", "mainWindow");

    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_FALSE(storedLoggedIn());
}

} // namespace
