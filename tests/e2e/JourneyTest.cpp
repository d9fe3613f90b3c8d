// The application as a user meets it: the real program, started on a fresh machine (no account,
// empty settings), against devservice on a free port, driven through its controls by name. Each
// step waits on what the windows show, never on time, and leaves a screenshot in
// build/screenshots/e2e.

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "tests/e2e/AppDriver.h"
#include "tests/e2e/XvfbDisplay.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::succeeded;

// Generous: CI runs this under load.
constexpr auto startTimeout = 120s;
constexpr auto stepTimeout = 60s;
// The country the journey searches for and connects to.
const QString country = "Germany";

class Journey : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ensureCoreApplication();
        // This run's pictures only: none left from an earlier journey.
        std::error_code ignored;
        fs::remove_all(VELMORA_E2E_SCREENSHOT_DIR, ignored);
        fs::create_directories(VELMORA_E2E_SCREENSHOT_DIR, ignored);
        keys = home / "config" / "com.velmora.app.mac" / "VelmoraKeys.json";
        ASSERT_EQ(run({VELMORA_SOURCE_DIR "/scripts/make-dev-keys", keys.string()}), 0);
        startService();
        ASSERT_TRUE(notices.serveOn(bus.address(), "e2e-notification-service"));
        ASSERT_NO_FATAL_FAILURE(startHelper());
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

    // As root: the helper daemon inside a network namespace of the journey's own, on a socket of
    // its own, with the real nft, so the kill switch's table lands in that namespace alone.
    // Otherwise `killSwitchUnavailable` says why the kill switch is not checked.
    void startHelper() {
        if (::geteuid() != 0) {
            killSwitchUnavailable = "the kill switch needs root";
            return;
        }
        network = std::make_unique<helpertest::NetworkNamespace>("e2e");
        if (!network->ok() || !network->run({nft, "list", "tables"})) {
            killSwitchUnavailable = "no network namespace with nftables can be made here";
            return;
        }
        // The daemon serves only programs signed like itself; the application is one.
        ASSERT_FALSE(helpertest::validSigners(VELMORA_PROGRAM).empty());
        ASSERT_EQ(helpertest::validSigners(VELMORA_PROGRAM),
                  helpertest::validSigners(helpertest::helperExecutable()));
        helper = std::make_unique<helpertest::HelperDaemon>(helpertest::HelperDaemon::Options{
            home / "helper.sock", home / "rules", nft, "/bin/false", network->inside({}), {}, {}});
        ASSERT_TRUE(helper->listening()) << helper->errors();
        // It ends a second after its last client; nothing starts it again here.
        keepAlive = std::make_unique<helpertest::DaemonKeepAlive>(helper->socket());
    }

    bool killSwitchChecked() const { return killSwitchUnavailable.empty(); }

    // Whether the kill switch's table is loaded in the helper's namespace.
    bool firewallTablePresent() const {
        return network->output({nft, "list", "tables"}).find("table inet velmora") !=
               std::string::npos;
    }
    ::testing::AssertionResult firewallBecomes(bool present) const {
        if (testsupport::processEventsUntil([&] { return firewallTablePresent() == present; },
                                            stepTimeout))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the firewall table is " << (present ? "missing" : "still there") << "; "
               << helper->output() << helper->errors();
    }

    // An in-app message for every user, written to devservice's document service as the cloud
    // console would.
    void publishMessage(const std::string& id, const std::string& title) {
        const auto text = [](const std::string& value) {
            return "{\"string\": \"" + value + "\"}";
        };
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
        platform::HttpRequest request;
        request.method = platform::HttpMethod::Put;
        request.url = serviceURL + "/cloud/v1/projects/velmora-dev/documents/nc_mac/" + id;
        request.body =
            "{\"fields\": {\"title\": " + text(title) +
            ", \"message\": " + text("Sent to this journey through the cloud.") +
            ", \"category\": " + text("general") + ", \"type\": " + text("permanent") +
            ", \"created_at\": {\"timestamp\": {\"seconds\": " + std::to_string(seconds) +
            ", \"nanos\": 0}}, \"app_version_from\": " + text("0") +
            ", \"app_version_to\": " + text("99") + "}}";
        const auto executor = std::make_shared<platform::ManualExecutor>();
        platform::HttpClient client;
        std::optional<platform::HttpResult> result;
        client.send(request, executor, [&](platform::HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, stepTimeout));
        ASSERT_TRUE(result->succeeded()) << result->error->message;
        ASSERT_EQ(result->response.status, 200) << result->response.body;
    }

    // The program, with an unlocked throwaway keyring on the journey's own bus, talking to the
    // journey's devservice, with the widget driver loaded.
    void startApplication() {
        // After a disconnect by hand the program asks, at random, whether it helped (or for a
        // rating); the demo account has answered both before, so no prompt comes between steps.
        {
            auto defaults = storedSettings();
            for (const char* flag : answeredPrompts)
                defaults.set(std::string(demoUser) + "." + flag, true);
        }
        auto environment = this->environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
        environment.insert("VELMORA_SERVICE_URL", QString::fromStdString(serviceURL));
        if (helper)
            environment.insert("VELMORA_HELPER_SOCKET",
                               QString::fromStdString(helper->socket().string()));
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

    // The settings window, with the main window's shortcut.
    void openSettings() {
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+,")));
        ASSERT_TRUE(shows("preferencesWindow"));
    }
    void closeSettings() {
        ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "preferencesWindow"}})));
        ASSERT_TRUE(driver.waitUntilGone("preferencesWindow", stepTimeout));
    }

    // Launch at login writes the login launcher's autostart entry; the protocol, chosen by hand,
    // is kept.
    void changeSettings(const std::string& stepPrefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings());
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
        ASSERT_NO_FATAL_FAILURE(closeSettings());

        // Both as chosen when the window opens again.
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("startOnLaunchSwitch", checked));
        ASSERT_TRUE(succeeded(driver.click("protocolTabButton")));
        ASSERT_TRUE(shows("protocolComboBox", text("IKEv2")));
        ASSERT_TRUE(shows("automaticProtocolSwitch", unchecked));
        ASSERT_NO_FATAL_FAILURE(closeSettings());
    }

    fs::path autostart() const {
        return home / "config" / "autostart" / "com.velmora.app.mac.launcher.desktop";
    }

    // Closes the sign-in window: with no status item to bring it back, the program quits.
    void quitByClosingTheSignInWindow() {
        ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "loginView"}})));
        ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    }
    void waitForCleanExit() {
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return app->state() == QProcess::NotRunning; }, stepTimeout))
            << appOutput();
        EXPECT_EQ(app->exitCode(), 0) << appOutput();
        EXPECT_TRUE(printed("velmora: quit")) << appOutput();
    }

    // The settings the program keeps (read once it has ended).
    platform::UserDefaults storedSettings() const {
        const std::string domain = "com.velmora.app.mac";
        return platform::UserDefaults(home / "config" / domain / (domain + ".defaults.sqlite"));
    }
    // The accessible names of the shown controls with the object name `name`.
    QStringList shownNames(const QString& name) const {
        QStringList names;
        for (const auto& control :
             driver.call({{"op", "describe"}, {"name", name}}).value("visible").toArray())
            names << control.toObject().value("accessibleName").toString();
        return names;
    }

    // A control that shows `expected` itself or in a label or button inside it.
    static std::function<bool(const QJsonObject&)> showing(const QString& expected) {
        return [expected](const QJsonObject& control) {
            return control.value("texts").toArray().contains(expected);
        };
    }

    static bool checked(const QJsonObject& control) { return control.value("checked").toBool(); }
    static bool unchecked(const QJsonObject& control) { return !checked(control); }
    static std::function<bool(const QJsonObject&)> text(const QString& expected) {
        return [expected](const QJsonObject& control) {
            return control.value("text").toString() == expected;
        };
    }

    static constexpr const char* nft = helpertest::NetworkNamespace::nft;
    static constexpr const char* demoUser = "velmora-demo";
    static constexpr const char* answeredPrompts[] = {"desiredOutcomeAchieved", "ratedOnStore"};

    testsupport::TempDir home{"velmora-e2e"};
    fs::path keys;
    testsupport::PrivateBus bus;
    testsupport::FakeNotificationService notices;
    std::unique_ptr<helpertest::NetworkNamespace> network;
    std::unique_ptr<helpertest::HelperDaemon> helper;
    std::unique_ptr<helpertest::DaemonKeepAlive> keepAlive;
    std::string killSwitchUnavailable;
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
    ASSERT_TRUE(succeeded(driver.type("Email or username", demoUser)));
    ASSERT_TRUE(succeeded(driver.type("Password", "demo-vpn-pass")));
    ASSERT_TRUE(shows("Email or username", text(demoUser)));
    ASSERT_TRUE(succeeded(driver.click("Sign in")));
    ASSERT_TRUE(shows("appMainView"));

    // The Locations page lists the inventory the library downloaded from devservice; the search
    // narrows it to one country, whose row connects. A first sign-in lands on Home or Locations
    // as the window settles, so Locations is chosen (again, if the landing came after the click)
    // until its rows show.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            if (!driver.control("searchField"))
                driver.click("locationTabButton");
            return shownNames("rowView").size() > 3;
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("02-locations", "mainWindow");
    ASSERT_TRUE(succeeded(driver.type("Search countries and cities", country)));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const QStringList rows = shownNames("rowView");
            return rows.contains(country) &&
                   rows.filter(country).size() == rows.size(); // its cities may show too
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("03-search", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click(country)));

    // Connected: the home page's card names the country, the traffic strip counts, and the
    // desktop's notification service got the notice.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const bool shown = driver.control("statusLabel").has_value();
            if (!shown)
                driver.click("Home");
            return shown;
        },
        stepTimeout))
        << driver.shownControls();
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    ASSERT_TRUE(shows("locationNameLabel", [](const QJsonObject& c) {
        return c.value("text").toString().startsWith(country);
    }));
    ASSERT_TRUE(
        testsupport::processEventsUntil([&] { return !notices.notices.empty(); }, stepTimeout));
    EXPECT_EQ(notices.notices.back().summary, "Velmora");
    EXPECT_EQ(notices.notices.back().body, "You are connected. Your connection is private.");
    screenshot("04-connected", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Disconnect")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("05-disconnected", "mainWindow");

    // The kill switch, turned on in the settings: its firewall table is loaded while connected
    // and gone after the disconnect.
    if (killSwitchChecked()) {
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(shows("killSwitchSwitch", unchecked));
        ASSERT_TRUE(succeeded(driver.click("killSwitchSwitch")));
        ASSERT_TRUE(shows("killSwitchSwitch", [](const QJsonObject& c) {
            return checked(c) && c.value("enabled").toBool();
        }));
        screenshot("06-kill-switch-on", "preferencesWindow");
        ASSERT_NO_FATAL_FAILURE(closeSettings());
        EXPECT_FALSE(firewallTablePresent());
        ASSERT_TRUE(succeeded(driver.click("Connect")));
        ASSERT_TRUE(shows("statusLabel", text("Connected")));
        ASSERT_TRUE(firewallBecomes(true));
        screenshot("07-connected-with-kill-switch", "mainWindow");
        ASSERT_TRUE(succeeded(driver.click("Disconnect")));
        ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
        ASSERT_TRUE(firewallBecomes(false));
    } else {
        std::cout << "e2e: kill switch not checked: " << killSwitchUnavailable << "\n";
    }

    // Settings: launch at login, the protocol.
    ASSERT_NO_FATAL_FAILURE(changeSettings("08-settings"));

    // An in-app message written to the cloud shows in the Notifications list, and the tab's
    // badge counts it with the welcome message.
    ASSERT_NO_FATAL_FAILURE(publishMessage("e2e-journey", "A message for the journey"));
    ASSERT_TRUE(shows("badgeLabel", text("2")));
    screenshot("09-message-badge", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("notificationsTabButton")));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            const auto rows =
                driver.call({{"op", "describe"}, {"name", "notificationRow"}}).value("visible");
            return std::ranges::any_of(rows.toArray(), [](const QJsonValue& row) {
                return showing("A message for the journey")(row.toObject());
            });
        },
        stepTimeout))
        << driver.shownControls();
    screenshot("10-notifications", "mainWindow");

    // The application menu: a visible update check ends with the up-to-date message; About
    // opens its window.
    ASSERT_TRUE(succeeded(driver.call({{"op", "trigger"}, {"text", "Check for Updates…"}})));
    ASSERT_TRUE(shows("alertTitleLabel", text("You're up to date")));
    screenshot("10a-up-to-date", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    ASSERT_TRUE(succeeded(driver.call({{"op", "trigger"}, {"text", "About Velmora"}})));
    ASSERT_TRUE(shows("versionLabel"));
    screenshot("10b-about", "aboutWindow");
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "aboutWindow"}})));
    ASSERT_TRUE(driver.waitUntilGone("aboutWindow", stepTimeout));

    // Sign out while connected with the kill switch on: the firewall goes with the session.
    ASSERT_TRUE(succeeded(driver.click("Home")));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(succeeded(driver.click("Connect")));
    ASSERT_TRUE(shows("statusLabel", text("Connected")));
    if (killSwitchChecked()) {
        ASSERT_TRUE(firewallBecomes(true));
    }
    ASSERT_TRUE(succeeded(driver.click("Account")));
    ASSERT_TRUE(shows("usernameLabel", text(demoUser)));
    ASSERT_TRUE(shows("subscriptionStatusLabel", text("Active")));
    screenshot("11-account", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Log out")));
    ASSERT_TRUE(shows("alertTitleLabel", text("Sign out?")));
    screenshot("12-sign-out-while-connected", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("Sign Out")));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(driver.waitUntilGone("appMainView", stepTimeout));
    if (killSwitchChecked()) {
        ASSERT_TRUE(firewallBecomes(false));
    }
    screenshot("13-signed-out", "mainWindow");

    ASSERT_NO_FATAL_FAILURE(quitByClosingTheSignInWindow());
    const auto settings = storedSettings();
    EXPECT_FALSE(settings.boolForKey("UserPreferences.loggedIn"));
    EXPECT_EQ(settings.integerForKey(std::string(demoUser) + ".selectedProtocol"), 1) << "IKEv2";
    for (const char* flag : answeredPrompts)
        EXPECT_TRUE(settings.boolForKey(std::string(demoUser) + "." + flag)) << flag;
    EXPECT_TRUE(fs::exists(autostart()));
    if (!killSwitchChecked())
        GTEST_SKIP() << "the kill switch was not checked: " << killSwitchUnavailable;
}

} // namespace
