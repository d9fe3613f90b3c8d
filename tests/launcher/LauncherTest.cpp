#include "launcher/AppDelegate.h"
#include "platform/bundle/Bundle.h"
#include "platform/loginitems/LoginItem.h"
#include "platform/notifications/DistributedNotificationCenter.h"
#include "platform/notifications/SessionBus.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>

#include <algorithm>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::Bundle;
using platform::DistributedNotificationCenter;
using platform::SessionBus;
using VelmoraLauncher::AppDelegate;

namespace {

// The file name and two folders are dropped, then MacOS and the application's name are added:
// /opt/Velmora/Contents/Library/LoginItems/VelmoraLauncher leaves /opt/Velmora/Contents. With
// exactly three components the root is left, which still counts; with two there is no result.
TEST(LauncherPaths, MainApplicationPathDropsThreeComponents) {
    const std::pair<fs::path, std::optional<fs::path>> cases[] = {
        {"/opt/Velmora/Contents/Library/LoginItems/VelmoraLauncher",
         "/opt/Velmora/Contents/MacOS/Velmora"},
        {"/Library/LoginItems/VelmoraLauncher", "/MacOS/Velmora"},
        // Too shallow, or relative: there is no application path to start.
        {"/LoginItems/VelmoraLauncher", std::nullopt},
        {"/VelmoraLauncher", std::nullopt},
        {"Contents/Library/LoginItems/VelmoraLauncher", std::nullopt},
    };
    for (const auto& [launcher, app] : cases)
        EXPECT_EQ(AppDelegate::mainApplicationPath(launcher, "Velmora"), app) << launcher;
}

// The launcher installed (by its own install rules) into a temporary prefix, with a stand-in
// application at <prefix>/bin/velmora that notes every start in <prefix>/launched.
class LauncherTest : public testsupport::SessionBusTest {
protected:
    void SetUp() override {
        SessionBusTest::SetUp();
        // A skip in the base class only returns from its own SetUp, so without this check the
        // installation would still run.
        if (IsSkipped())
            return;
        QProcess install;
        // CMake reads the definitions only when they stand before -P. The component limits the
        // script to the launcher's own install rules.
        install.start(VELMORA_CMAKE_COMMAND,
                      {QString::fromStdString("-DCMAKE_INSTALL_PREFIX=" + prefix_.string()),
                       "-DCMAKE_INSTALL_COMPONENT=launcher", "-P",
                       VELMORA_LAUNCHER_INSTALL_SCRIPT});
        ASSERT_TRUE(install.waitForFinished(60000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

        fs::create_directories(prefix_ / "bin");
        // The script lists its descriptors before it notes the start, so once the launched file
        // exists the list is complete. Starts are appended, one line each, so a second start would
        // show. $0 is the path the script was started by, not the file that path resolves to.
        std::ofstream(prefix_ / "bin" / "velmora")
            << "#!/bin/sh\nls -l /proc/$$/fd > '" << descriptorsFile().string() << "'\n"
            << "printf '%s\\n' \"$0\" >> '" << launchedFile().string() << "'\n";
        // A file made by a stream has no execute permission, and the launcher could not start it.
        fs::permissions(prefix_ / "bin" / "velmora", fs::perms(0755));
    }

    fs::path launcherPath() const { return prefix_ / "Library" / "LoginItems" / "VelmoraLauncher"; }
    fs::path launchedFile() const { return prefix_ / "launched"; }
    // The descriptors the started application held, as `ls -l /proc/PID/fd` lists them.
    fs::path descriptorsFile() const { return prefix_ / "descriptors"; }

    void startLauncher(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        launcher_.setProcessEnvironment(environment);
        launcher_.setProgram(QString::fromStdString(launcherPath().string()));
        launcher_.setProcessChannelMode(QProcess::ForwardedChannels);
        launcher_.start();
        // This shows only that the process exists, not that it has taken its name or started
        // anything; callers wait for those themselves.
        ASSERT_TRUE(launcher_.waitForStarted());
    }

    // Use it once for each start: waitForFinished also returns false for a process already known
    // to have finished. The exit code means something only after a normal exit, so both are
    // checked.
    void expectQuitWithSuccess(int timeoutMs = 10000) {
        ASSERT_TRUE(launcher_.waitForFinished(timeoutMs)) << "the launcher is still running";
        EXPECT_EQ(launcher_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launcher_.exitCode(), 0);
    }

    // A negative check: the launcher keeps running for a while.
    bool stillRunningAfterAWhile() { return !launcher_.waitForFinished(500); }

    // The object says which application the kill is for; the notification's name is the same for
    // all of them.
    static void postKill(const std::string& object) {
        ASSERT_EQ(DistributedNotificationCenter::postNotification(AppDelegate::killNotificationName,
                                                                  object),
                  std::nullopt);
    }

    void TearDown() override {
        // The names belong to the test process, not to the fixture, so one left claimed could make
        // a later test's launcher find the application running. This runs after a failed assertion
        // too.
        for (const auto& name : claimedNames_)
            SessionBus::releaseName(name);
    }

    void claim(const std::string& name) {
        // A failed claim returns here, so only names really obtained are recorded and released.
        ASSERT_EQ(SessionBus::claimName(name), std::nullopt);
        claimedNames_.push_back(name);
    }

    const std::string appId_ = Bundle::main()->applicationBundleIdentifier();
    testsupport::TempDir root_{"velmora-launcher"};
    // Initialised from root_, so it must stay declared after it.
    const fs::path prefix_ = root_ / "Velmora" / "Contents";
    QProcess launcher_; // killed on destruction if a test leaves it running
    std::vector<std::string> claimedNames_;
};

TEST_F(LauncherTest, InstalledLayoutLeadsFromEachSideToTheOther) {
    EXPECT_EQ(::access(launcherPath().c_str(), X_OK), 0);
    const auto app =
        AppDelegate::mainApplicationPath(launcherPath(), Bundle::main()->applicationName());
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(*app, prefix_ / "MacOS" / Bundle::main()->applicationName());
    // The derived path is under MacOS while the script is in bin, so the two are compared after
    // links are resolved.
    EXPECT_EQ(fs::canonical(*app), fs::canonical(prefix_ / "bin" / "velmora"));
    EXPECT_EQ(platform::LoginItem::launcherPathForApplication(prefix_ / "bin" / "velmora"),
              launcherPath());
}

TEST_F(LauncherTest, QuitsAtOnceWithoutStartingAnythingWhenTheApplicationRuns) {
    // The test process itself holds the application's name, which is all the launcher sees of a
    // running application.
    claim(SessionBus::applicationBusName());
    startLauncher();
    expectQuitWithSuccess();
    EXPECT_FALSE(fs::exists(launchedFile()));
}

TEST_F(LauncherTest, StartsTheApplicationAndQuitsOnItsKillNotification) {
    // A name differing only in case is not the application's.
    std::string upper = SessionBus::applicationBusName();
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    // A launcher that ignored case would now quit without starting anything, and the wait for the
    // launched file below would fail.
    claim(upper);

    startLauncher();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(launchedFile()); }));
    EXPECT_TRUE(SessionBus::nameHasOwner(SessionBus::launcherBusName()))
        << "the application sees the waiting launcher by its name";

    // None of these three objects is the exact identifier: one only begins with it, one is the bus
    // name in capitals and one is empty.
    postKill(appId_ + ".other");
    postKill(upper);
    postKill("");
    EXPECT_TRUE(stillRunningAfterAWhile()) << "a kill for another application ended it";

    // The same launcher ends on the exact identifier, which shows that it was still able to
    // receive kills.
    postKill(appId_);
    expectQuitWithSuccess();
    EXPECT_FALSE(SessionBus::nameHasOwner(SessionBus::launcherBusName()));
    // Started once, by the path derived from the launcher's location.
    EXPECT_EQ(testsupport::readFile(launchedFile()),
              (prefix_ / "MacOS" / Bundle::main()->applicationName()).string() + "\n");
}

TEST_F(LauncherTest, TheApplicationGetsTheLaunchersStandardStreamsAndNothingElse) {
    // A descriptor the launcher was handed without close-on-exec, as a session manager may.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The link reads like pipe:[12345] and is the same for both ends, so one search finds either
    // of them.
    const std::string handed = fs::read_symlink("/proc/self/fd/" + std::to_string(ends[0]));
    startLauncher();
    ASSERT_TRUE(waitUntil([&] { return fs::exists(launchedFile()); }));
    ::close(ends[0]);
    ::close(ends[1]);
    const std::string held = testsupport::readFile(descriptorsFile());
    // Standard error must be listed; otherwise an empty listing would pass the next check.
    EXPECT_NE(held.find(" 2 -> "), std::string::npos) << held;
    EXPECT_EQ(held.find(handed), std::string::npos) << handed << " reached the application:\n"
                                                    << held;
    postKill(appId_);
    expectQuitWithSuccess();
}

TEST_F(LauncherTest, WaitsForTheKillNotificationWhenTheApplicationCannotBeStarted) {
    // The path under MacOS leads to this file, so the launcher has nothing left to start.
    fs::remove(prefix_ / "bin" / "velmora");
    startLauncher();
    // The launcher takes its name right before it tries to start the application.
    ASSERT_TRUE(waitUntil([] { return SessionBus::nameHasOwner(SessionBus::launcherBusName()); }));
    EXPECT_TRUE(stillRunningAfterAWhile());
    postKill(appId_);
    expectQuitWithSuccess();
}

TEST_F(LauncherTest, WithoutASessionBusStartsTheApplicationAndQuits) {
    auto environment = QProcessEnvironment::systemEnvironment();
    // No socket exists at this address. Only the launcher's environment changes; the test process
    // keeps its own.
    environment.insert("DBUS_SESSION_BUS_ADDRESS",
                       QString::fromStdString("unix:path=" + (root_ / "no-bus").string()));
    startLauncher(environment);
    // No kill can reach a launcher without a bus, so it has to quit by itself.
    expectQuitWithSuccess();
    // The script may still be running when the launcher has gone, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return fs::exists(launchedFile()); }));
}

} // namespace
