#include "tests/e2e/JourneyFixture.h"

#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "tests/support/SessionBusTest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <iostream>
#include <unistd.h>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void JourneyFixture::SetUp() {
    testsupport::ensureCoreApplication();
    // This run's pictures only: none left from an earlier run of this test.
    std::error_code ignored;
    // The error_code overloads do not throw, so a first run with no such folder passes here.
    fs::remove_all(screenshotDir(), ignored);
    fs::create_directories(screenshotDir(), ignored);
    keys = home / "config" / "com.velmora.app.mac" / "VelmoraKeys.json";
    // The keys come before startService, which hands their path to devservice on its command line.
    ASSERT_EQ(run({VELMORA_SOURCE_DIR "/scripts/make-dev-keys", keys.string()}), 0);
    startService();
    ASSERT_TRUE(notices.serveOn(bus.address(), "e2e-notification-service"));
    // An ASSERT returns only from the function it stands in. This wrapper makes a fatal failure
    // inside startHelper end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(startHelper());
    if (display.display().empty())
        std::cout << "e2e: " << display.failure() << "; the application runs offscreen\n";
}

void JourneyFixture::TearDown() {
    if (HasFailure() && app && app->state() == QProcess::NotRunning)
        std::cout << "velmora ended early, exit code " << app->exitCode() << "\n";
    // The program itself first: its keyring wrapper waits for it.
    if (app && app->state() != QProcess::NotRunning && appPid > 0)
        ::kill(static_cast<pid_t>(appPid), SIGTERM);
    // The program goes before the service, so it does not lose its server while it is still
    // shutting down.
    for (QProcess* process : {app.get(), service.get()}) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        // The wrapper in app is left to end by itself once the program has had its SIGTERM. It is
        // terminated directly only when the start failed before appPid was known.
        if (process != app.get() || appPid <= 0)
            process->terminate();
        if (!process->waitForFinished(30000)) {
            // Killing the wrapper alone could leave the program running, so after 30 seconds the
            // program is killed by its own pid first.
            if (process == app.get() && appPid > 0)
                ::kill(static_cast<pid_t>(appPid), SIGKILL);
            process->kill();
            process->waitForFinished(30000);
        }
    }
    // Read after the processes have ended, so the program's last lines are included.
    if (HasFailure() && app)
        std::cout << "velmora's output:\n" << appOutput() << "\n";
}

// The first element is the program and the rest its arguments, so the list must not be empty. A
// crash answers -1, which keeps it apart from an exit code of 0.
int JourneyFixture::run(const QStringList& command) {
    QProcess process;
    process.start(command.front(), command.mid(1));
    process.waitForFinished(60000);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int JourneyFixture::run(std::initializer_list<std::string> command) {
    QStringList list;
    for (const auto& part : command)
        list << QString::fromStdString(part);
    return run(list);
}

// Shared by devservice and the program. The folders keep their files inside the journey's own
// directory, and the fixed language matters because controls are found by their English names,
// such as "Sign in".
QProcessEnvironment JourneyFixture::environment() const {
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString((home / "home").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
    environment.insert("LANGUAGE", "en");
    environment.insert("LC_ALL", "C.UTF-8");
    return environment;
}

void JourneyFixture::startService(const QStringList& arguments) {
    service = std::make_unique<QProcess>();
    service->setProcessEnvironment(environment());
    service->setProcessChannelMode(QProcess::MergedChannels);
    service->start(VELMORA_DEVSERVICE,
                   QStringList{"--port", "0", "--data",
                               QString::fromStdString((home / "service").string()), "--keys",
                               QString::fromStdString(keys.string())} +
                       arguments);
    // Output arrives in pieces, so it is gathered until the marker and a line end after it are
    // both there. Without the second check a read that stops inside the address would give a cut
    // URL.
    std::string serviceOutput;
    const std::string marker = "devservice: listening on ";
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] {
            serviceOutput += service->readAll().toStdString();
            const auto at = serviceOutput.find(marker);
            return at != std::string::npos && serviceOutput.find('\n', at) != std::string::npos;
        },
        startTimeout))
        << serviceOutput;
    // The marker is 25 characters long. If it starts at 0 and the line ends at 40, the address is
    // the 15 characters from position 25.
    const auto at = serviceOutput.find(marker) + marker.size();
    serviceURL = serviceOutput.substr(at, serviceOutput.find('\n', at) - at);
}

// The data folder and keys stay the same, but the port is picked anew, so serviceURL is set again.
void JourneyFixture::restartService(const QStringList& arguments) {
    stopService();
    startService(arguments);
}

// Needs a started service. The QProcess is kept afterwards, and TearDown passes over it because it
// is no longer running.
void JourneyFixture::stopService() {
    service->terminate();
    if (!service->waitForFinished(30000))
        service->kill();
    service->waitForFinished(30000);
}

// The first two returns are not failures: they give the reason in killSwitchUnavailable and leave
// helper null, and startApplication then sets no helper socket for the program.
void JourneyFixture::startHelper() {
    if (::geteuid() != 0) {
        killSwitchUnavailable = "the kill switch needs root";
        return;
    }
    network = std::make_unique<helpertest::NetworkNamespace>("e2e");
    // Listing the tables is a trial run, since a namespace can exist where nft still cannot work
    // in it.
    if (!network->ok() || !network->run({nft, "list", "tables"})) {
        killSwitchUnavailable = "no network namespace with nftables can be made here";
        return;
    }
    // The daemon serves only programs signed like itself; the application is one.
    ASSERT_FALSE(helpertest::validSigners(VELMORA_PROGRAM).empty());
    // Two files without valid signers would also compare equal, which is why the check for an
    // empty list comes first.
    ASSERT_EQ(helpertest::validSigners(VELMORA_PROGRAM),
              helpertest::validSigners(helpertest::helperExecutable()));
    ASSERT_NO_FATAL_FAILURE(startHelperAgain());
}

void JourneyFixture::startHelperAgain() {
    // The keep-alive belongs to the old daemon's socket, so it is dropped before that daemon is
    // replaced.
    keepAlive.reset();
    // Needs the network that startHelper made. The new daemon is built before the assignment
    // destroys the old object, and both use helper.sock, so the earlier daemon must have ended by
    // now.
    helper = std::make_unique<helpertest::HelperDaemon>(
        helpertest::HelperDaemon::Options{home / "helper.sock",
                                          home / "rules",
                                          helperNft,
                                          "/bin/false",
                                          network->inside({}),
                                          {},
                                          {}});
    ASSERT_TRUE(helper->listening()) << helper->errors();
    // It ends a second after its last client; nothing starts it again here.
    keepAlive = std::make_unique<helpertest::DaemonKeepAlive>(helper->socket());
}

bool JourneyFixture::firewallTablePresent() const {
    return network->output({nft, "list", "tables"}).find("table inet velmora") != std::string::npos;
}

::testing::AssertionResult JourneyFixture::firewallBecomes(bool present) const {
    if (testsupport::processEventsUntil([&] { return firewallTablePresent() == present; },
                                        stepTimeout))
        return ::testing::AssertionSuccess();
    // The message names the state found, not the one wanted: waiting for the table to be present
    // and timing out reads "missing".
    return ::testing::AssertionFailure()
           << "the firewall table is " << (present ? "missing" : "still there") << "; "
           << helper->output() << helper->errors();
}

void JourneyFixture::putCloudDocument(const std::string& path, const std::string& fields) {
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Put;
    request.url = serviceURL + "/cloud/v1/projects/velmora-dev/documents/" + path;
    // The fields are pasted in as they are, so they must already be a JSON object in the wire
    // format.
    request.body = "{\"fields\": " + fields + "}";
    const auto executor = std::make_shared<platform::ManualExecutor>();
    platform::HttpClient client;
    std::optional<platform::HttpResult> result;
    client.send(request, executor, [&](platform::HttpResult r) { result = std::move(r); });
    // The reply comes through a callback. Running the executor until result is filled turns the
    // request into a blocking call, and keeps the locals captured by reference alive until then.
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, stepTimeout));
    ASSERT_TRUE(result->succeeded()) << result->error->message;
    ASSERT_EQ(result->response.status, 200) << result->response.body;
}

QJsonArray JourneyFixture::collectedEvents() const {
    platform::HttpRequest request;
    request.url = serviceURL + "/collect/events";
    const auto executor = std::make_shared<platform::ManualExecutor>();
    platform::HttpClient client;
    std::optional<platform::HttpResult> result;
    client.send(request, executor, [&](platform::HttpResult r) { result = std::move(r); });
    // A timeout, a failed request or a status other than 200 answers an empty array, which looks
    // the same to the caller as no events yet.
    if (!executor->runUntil([&] { return result.has_value(); }, stepTimeout) ||
        !result->succeeded() || result->response.status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->response.body))
        .object()
        .value("items")
        .toArray();
}

std::string JourneyFixture::cloudText(const std::string& value) {
    // The value is not escaped, so it must hold no quotes or backslashes. For example, "general"
    // becomes {"string": "general"}.
    return "{\"string\": \"" + value + "\"}";
}

void JourneyFixture::publishMessage(const std::string& id, const std::string& title) {
    // Whole seconds since the epoch by this machine's clock, as the timestamp's "seconds" field is
    // given here with "nanos" at 0.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    ASSERT_NO_FATAL_FAILURE(putCloudDocument(
        "nc_mac/" + id,
        "{\"title\": " + cloudText(title) +
            ", \"message\": " + cloudText("Sent to this journey through the cloud.") +
            ", \"category\": " + cloudText("general") + ", \"type\": " + cloudText("permanent") +
            ", \"created_at\": {\"timestamp\": {\"seconds\": " + std::to_string(seconds) +
            ", \"nanos\": 0}}, \"app_version_from\": " + cloudText("0") +
            ", \"app_version_to\": " + cloudText("99") + "}"));
}

::testing::AssertionResult JourneyFixture::listsMessage(const QString& title, bool listed) {
    return becomes([&] {
        if (!driver.control("notificationRow"))
            driver.click("notificationsTabButton");
        const auto rows =
            driver.call({{"op", "describe"}, {"name", "notificationRow"}}).value("visible");
        // With no rows any_of is false. An empty list therefore fails when the message is wanted
        // and passes when listed is false.
        return listed == std::ranges::any_of(rows.toArray(), [&](const QJsonValue& row) {
                   return showing(title)(row.toObject());
               });
    });
}

void JourneyFixture::startDesktop(DesktopSession::Tray tray) {
    // GTEST_SKIP marks the test as skipped but leaves only this function, so a calling test body
    // runs on unless it checks for the skip.
    if (display.display().empty())
        GTEST_SKIP() << "no X display for a window manager: " << display.failure();
    desktop = std::make_unique<DesktopSession>(display.display(), tray, startTimeout);
    ASSERT_EQ(desktop->failure(), "");
}

void JourneyFixture::screenshotDesktop(const std::string& step) {
    // The program's windows settled and checked first, through the driver, where they are.
    const fs::path windows = home / "settled.png";
    // The empty name pictures all shown windows. This picture serves the settling and the layout
    // check alone and is removed; the one that is kept comes from the tool below.
    expectLaidOut(step, settledPicture(windows, {}));
    fs::remove(windows);
    QProcess grab;
    auto environment = QProcessEnvironment::systemEnvironment();
    // The tool must join the journey's display through xcb. With the inherited values it could
    // picture the desktop the tests were started from.
    environment.insert("DISPLAY", QString::fromStdString(display.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    grab.setProcessEnvironment(environment);
    grab.start(VELMORA_SCREENSHOT_TOOL,
               {QString::fromStdString((screenshotDir() / (step + ".png")).string())});
    EXPECT_TRUE(grab.waitForFinished(60000) && grab.exitCode() == 0)
        << step << ": " << grab.readAll().toStdString();
}

QJsonObject JourneyFixture::window(const QString& name) const {
    // Hidden windows of the same name are passed over. If none is visible the caller gets an empty
    // object, whose fields read as 0, false or empty.
    for (const auto& entry : driver.call({{"op", "windows"}}).value("windows").toArray())
        if (entry.toObject().value("objectName").toString() == name &&
            entry.toObject().value("visible").toBool())
            return entry.toObject();
    return {};
}

QRect JourneyFixture::rectOf(const QJsonValue& value) {
    const QJsonObject rect = value.toObject();
    // A missing field reads as 0, so an absent rectangle comes out with zero width and height.
    return {rect.value("x").toInt(), rect.value("y").toInt(), rect.value("width").toInt(),
            rect.value("height").toInt()};
}

void JourneyFixture::startApplication(const QProcessEnvironment& extra) {
    if (!askAfterDisconnect) {
        // Writes four keys, two users by two flags, such as "velmora-demo.ratedOnStore". The store
        // lives only in this block, so it is closed before the program opens the same file.
        auto defaults = storedSettings();
        for (const char* user : {demoUser, secondUser})
            for (const char* flag : answeredPrompts)
                defaults.set(std::string(user) + "." + flag, true);
    }
    auto environment = this->environment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    environment.insert("VELMORA_SERVICE_URL", QString::fromStdString(serviceURL));
    if (helper)
        environment.insert("VELMORA_HELPER_SOCKET",
                           QString::fromStdString(helper->socket().string()));
    // These two make Qt load the driver plugin inside the program at start. Without it nothing
    // would answer driver, and the wait below would time out.
    environment.insert("QT_PLUGIN_PATH", VELMORA_DRIVER_PLUGIN_DIR);
    environment.insert("QT_QPA_GENERIC_PLUGINS", "velmoradriver");
    // Keeps the program from finding a Wayland session of the machine the tests run on.
    environment.remove("WAYLAND_DISPLAY");
    if (display.display().empty()) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", QString::fromStdString(display.display()));
    }
    // The web pages' engine refuses to run as root with its sandbox.
    if (::geteuid() == 0)
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Inserted last, so a journey's own values win over those set above, as recordingOpener's PATH
    // needs.
    environment.insert(extra);
    app = std::make_unique<QProcess>();
    app->setProcessEnvironment(environment);
    if (outputFile.empty()) {
        app->setProcessChannelMode(QProcess::MergedChannels);
    } else {
        // Both streams append to the one file, so neither overwrites the other and a later start
        // adds to what is there.
        app->setStandardOutputFile(QString::fromStdString(outputFile.string()), QIODevice::Append);
        app->setStandardErrorFile(QString::fromStdString(outputFile.string()), QIODevice::Append);
    }
    app->start(VELMORA_SOURCE_DIR "/scripts/with-keyring", {VELMORA_PROGRAM});
    ASSERT_TRUE(driver.waitUntilUp(startTimeout)) << appOutput();
    // app holds the with-keyring script, so its process id is not the program's. The program is
    // asked for its own, which TearDown needs to signal it directly.
    appPid = driver.call({{"op", "pid"}}).value("pid").toInteger();
    ASSERT_GT(appPid, 0);
}

QProcessEnvironment JourneyFixture::recordingOpener() {
    const fs::path bin = home / "bin";
    fs::create_directories(bin);
    const fs::path opener = bin / "xdg-open";
    {
        // The inner block closes the file before it can be run, as Linux refuses to execute a file
        // still open for writing. Each call appends its arguments joined on one line to
        // opened.txt.
        std::ofstream script(opener);
        // The variables first: once the address is there, so are they.
        script << "#!/bin/sh\nenv | grep '^QT' >> '" << (home / "opener-qt-variables.txt").string()
               << "'\nprintf '%s\\n' \"$*\" >> '" << (home / "opened.txt").string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    QProcessEnvironment extra;
    extra.insert("PATH", QString::fromStdString(bin.string()) + ":" +
                             QProcessEnvironment::systemEnvironment().value("PATH"));
    return extra;
}

// The lines the opener has written to `file` so far.
static QStringList openerLines(const fs::path& file) {
    // The file first appears when the opener is called, so no file means nothing was handed over
    // yet.
    if (!fs::exists(file))
        return {};
    return QString::fromStdString(testsupport::readFile(file)).split('\n', Qt::SkipEmptyParts);
}

QStringList JourneyFixture::handedToDesktop() const {
    return openerLines(home / "opened.txt");
}

QStringList JourneyFixture::openersQtVariables() const {
    return openerLines(home / "opener-qt-variables.txt");
}

// A pipe gives each byte once, so what is read is added to output and searches see the whole text.
// An output file is read in full each time and replaces it. Starting the program again does not
// clear output, so lines of an earlier run still match in printed() unless the journey clears it.
std::string JourneyFixture::appOutput() {
    if (!outputFile.empty())
        output = fs::exists(outputFile) ? testsupport::readFile(outputFile) : "";
    else if (app)
        output += app->readAll().toStdString();
    return output;
}

fs::path JourneyFixture::screenshotDir() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test has slashes in its names, as in "Journey/DamagedFiles", so its pictures
    // land in nested folders; SetUp creates the whole path.
    return fs::path(VELMORA_E2E_SCREENSHOT_DIR) /
           (test ? std::string(test->test_suite_name()) + "." + test->name() : "other");
}

QJsonArray JourneyFixture::settledPicture(const fs::path& file, const QString& window) {
    std::string previous;
    QJsonObject reply;
    // The result is dropped on purpose: a window that never stops moving ends the wait after 15
    // seconds, and the last reply is used.
    testsupport::processEventsUntil(
        [&] {
            reply = driver.screenshot(file, window);
            EXPECT_TRUE(succeeded(reply)) << file;
            std::string current = fs::exists(file) ? testsupport::readFile(file) : "";
            // Compares the files byte by byte. previous starts empty and an empty picture never
            // counts, so at least two pictures are taken. This must be worked out before current
            // is moved from.
            const bool settled =
                !current.empty() && current == previous && !reply.value("animating").toBool();
            previous = std::move(current);
            return settled;
        },
        15s);
    return reply.value("problems").toArray();
}

void JourneyFixture::expectLaidOut(const std::string& step, const QJsonArray& problems) {
    // ADD_FAILURE is not fatal, so all problems of a step are reported and the journey goes on.
    for (const auto& problem : problems)
        ADD_FAILURE() << "layout of " << step << ": " << problem.toString().toStdString();
}

void JourneyFixture::screenshot(const std::string& step, const QString& window) {
    const fs::path file = screenshotDir() / (step + ".png");
    expectLaidOut(step, settledPicture(file, window));
    EXPECT_TRUE(fs::exists(file)) << step;
}

::testing::AssertionResult
JourneyFixture::shows(const QString& name, const std::function<bool(const QJsonObject&)>& condition,
                      std::chrono::milliseconds timeout) {
    if (driver.waitFor(name, condition, timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << name.toStdString() << "\" not shown as expected; " << driver.shownControls();
}

::testing::AssertionResult JourneyFixture::becomes(const std::function<bool()>& condition,
                                                   std::chrono::milliseconds timeout) {
    // The condition runs many times, so one that also acts, like the clicks in listsMessage and
    // openTab, must bear being repeated.
    if (testsupport::processEventsUntil(condition, timeout))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << driver.shownControls();
}

void JourneyFixture::openSettings() {
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+,")));
    ASSERT_TRUE(shows("preferencesWindow"));
}

void JourneyFixture::closeSettings() {
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "preferencesWindow"}})));
    // Closing is only asked for above; waiting until the window is gone keeps the next step from
    // meeting it.
    ASSERT_TRUE(driver.waitUntilGone("preferencesWindow", stepTimeout));
}

void JourneyFixture::signIn(const QString& user, const QString& password) {
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(succeeded(driver.type("Email or username", user)));
    ASSERT_TRUE(succeeded(driver.type("Password", password)));
    // Reads the name back from the field, so the button is not pressed before the typing has
    // arrived.
    ASSERT_TRUE(shows("Email or username", text(user)));
    // Returns right after the click, without waiting for the outcome. Callers wait themselves, as
    // startSignedIn does for "appMainView".
    ASSERT_TRUE(succeeded(driver.click("Sign in")));
}

void JourneyFixture::startSignedIn(const QProcessEnvironment& extra) {
    ASSERT_NO_FATAL_FAILURE(startApplication(extra));
    ASSERT_TRUE(shows("loginView"));
    ASSERT_TRUE(becomes([&] { return printed("velmora: first window shown"); })) << appOutput();
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
}

::testing::AssertionResult JourneyFixture::openTab(const QString& tab, const QString& shown) {
    // A first sign-in lands on Home or Locations as the window settles, so the tab is chosen
    // (again, if the landing came after the click) until what it shows is there.
    return becomes([&] {
        // Looked at before clicking, so once the wanted control is there no further click disturbs
        // the page. The false after a click leaves the answer to the next round.
        if (driver.control(shown))
            return true;
        driver.click(tab);
        return false;
    });
}

void JourneyFixture::clickSidePanelRow(const QString& name) {
    QStringList rows;
    ASSERT_TRUE(becomes([&] {
        // Each round starts from an empty list, so the index used below belongs to the latest
        // answer and not to rows gathered over several rounds. If a name occurs twice, the first
        // row is clicked.
        rows.clear();
        for (const auto& row : driver.call({{"op", "items"}, {"name", "leftPanelTableView"}})
                                   .value("items")
                                   .toArray())
            rows << row.toString();
        return rows.contains(name);
    }));
    ASSERT_TRUE(succeeded(driver.call({{"op", "clickRow"},
                                       {"name", "leftPanelTableView"},
                                       {"row", static_cast<int>(rows.indexOf(name))}})));
}

fs::path JourneyFixture::autostart() const {
    return home / "config" / "autostart" / "com.velmora.app.mac.launcher.desktop";
}

void JourneyFixture::quitByClosingTheSignInWindow() {
    ASSERT_TRUE(succeeded(driver.call({{"op", "close"}, {"name", "loginView"}})));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

void JourneyFixture::waitForCleanExit() {
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return app->state() == QProcess::NotRunning; }, stepTimeout))
        << appOutput();
    // An exit code of 0 alone could come from an end that skipped the normal shutdown, so the
    // program's own quit line is asked for too.
    EXPECT_EQ(app->exitCode(), 0) << appOutput();
    EXPECT_TRUE(printed("velmora: quit")) << appOutput();
}

// Opens the same file the program uses below XDG_CONFIG_HOME. startApplication also writes through
// it, before the program runs.
platform::UserDefaults JourneyFixture::storedSettings() const {
    const std::string domain = "com.velmora.app.mac";
    return platform::UserDefaults(home / "config" / domain / (domain + ".defaults.sqlite"));
}

QStringList JourneyFixture::shownNames(const QString& name) const {
    QStringList names;
    for (const auto& control :
         driver.call({{"op", "describe"}, {"name", name}}).value("visible").toArray())
        names << control.toObject().value("accessibleName").toString();
    return names;
}

std::function<bool(const QJsonObject&)> JourneyFixture::showing(const QString& expected) {
    // Captured by value, since the returned function outlives the argument. A text must match as a
    // whole: "Kept in the cloud" does not match a longer text that contains it.
    return [expected](const QJsonObject& control) {
        return control.value("texts").toArray().contains(expected);
    };
}

std::function<bool(const QJsonObject&)> JourneyFixture::text(const QString& expected) {
    return [expected](const QJsonObject& control) {
        // A control without a "text" field reads as an empty string here, so an empty expected
        // text matches it too.
        return control.value("text").toString() == expected;
    };
}

} // namespace e2e
