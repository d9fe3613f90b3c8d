#include "platform/bundle/BuildConfig.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;

// The program started offscreen with a throwaway home, on the test's session bus.
class ProgramTest : public testsupport::SessionBusTest {
protected:
    std::unique_ptr<QProcess> start(const QStringList& arguments = {},
                                    const QString& program = QStringLiteral(VELMORA_PROGRAM)) {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString((home / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    static bool printed(QProcess& process, const char* line, std::string& output) {
        output += process.readAll().toStdString();
        return output.find(line) != std::string::npos;
    }

    testsupport::TempDir home{"velmora-program"};
};

TEST_F(ProgramTest, StaysUpAndQuitsCleanlyOnSigterm) {
    auto app = start();
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: started", output); })) << output;
    EXPECT_FALSE(app->waitForFinished(1500)); // stays up
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000));
    output += app->readAll().toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << output;
    EXPECT_NE(output.find("velmora: quit"), std::string::npos) << output;
}

TEST_F(ProgramTest, ASignedInUserGetsTheMainWindowWhichDoesNotHoldUpAQuit) {
    const std::string domain = platform::buildconfig::applicationBundleIdentifier;
    const auto dir = home / "config" / domain;
    std::filesystem::create_directories(dir);
    {
        platform::UserDefaults defaults(dir / (domain + ".defaults.sqlite"));
        defaults.set("UserPreferences.vpnUsername", "velmora-demo");
        defaults.set("UserPreferences.loggedIn", true);
    }
    auto app = start();
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: first window shown", output); }))
        << output;
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000)) << output;
    output += app->readAll().toStdString();
    EXPECT_EQ(app->exitCode(), 0) << output;
    EXPECT_NE(output.find("velmora: quit"), std::string::npos) << output;
}

TEST_F(ProgramTest, ASecondStartHandsOverToTheFirst) {
    auto first = start();
    std::string firstOutput;
    ASSERT_TRUE(waitUntil([&] { return printed(*first, "velmora: started", firstOutput); }));

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(10000));
    const std::string secondOutput = second->readAll().toStdString();
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_NE(secondOutput.find("already running"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("velmora: started"), std::string::npos) << secondOutput;
    ASSERT_TRUE(waitUntil(
        [&] { return printed(*first, "velmora: activated by another start", firstOutput); }));
    EXPECT_EQ(first->state(), QProcess::Running);

    // A relaunch waits for the first to let go, then runs in its place.
    auto relaunched = start({QStringLiteral("--relaunch")});
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(10000));
    std::string relaunchedOutput;
    ASSERT_TRUE(
        waitUntil([&] { return printed(*relaunched, "velmora: started", relaunchedOutput); }, 8s))
        << relaunchedOutput;
    ::kill(static_cast<pid_t>(relaunched->processId()), SIGTERM);
    ASSERT_TRUE(relaunched->waitForFinished(10000));
    EXPECT_EQ(relaunched->exitCode(), 0);
}

TEST_F(ProgramTest, AWaitingLauncherQuitsOnceTheProgramItStartedIsUp) {
    // The launcher starts the program (it is not running), waits, and quits when the program
    // tells it to at start.
    auto launcher = start({}, QStringLiteral(VELMORA_LAUNCHER));
    ASSERT_TRUE(launcher->waitForFinished(20000)) << launcher->readAll().toStdString();
    EXPECT_EQ(launcher->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher->exitCode(), 0);

    const QString program = QString::fromStdString(platform::SessionBus::applicationBusName());
    auto* bus = QDBusConnection::sessionBus().interface();
    ASSERT_TRUE(waitUntil([&] { return bus->isServiceRegistered(program).value(); }));
    const uint pid = bus->servicePid(program).value();
    ASSERT_NE(pid, 0u);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !bus->isServiceRegistered(program).value(); }));
}

} // namespace
