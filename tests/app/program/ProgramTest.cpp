#include "platform/bundle/BuildConfig.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/SessionBusTest.h"
#include "tests/support/TestEnvironment.h"

#include "platform/notifications/SessionBus.h"
#include "platform/posix/UniqueFd.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The program started offscreen with a throwaway home, on the test's session bus.
class ProgramTest : public testsupport::SessionBusTest {
protected:
    std::unique_ptr<QProcess> start(const QStringList& arguments = {},
                                    const QString& program = QStringLiteral(VELMORA_PROGRAM),
                                    const std::map<QString, QString>& variables = {}) {
        auto process = std::make_unique<QProcess>();
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString((home / "home").string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home / "data").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((home / "cache").string()));
        for (const auto& [name, value] : variables)
            environment.insert(name, value);
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    std::filesystem::path settingsFolder() const {
        return home / "config" / platform::buildconfig::applicationBundleIdentifier;
    }

    // Signs in the demo user as a previous run left it.
    void signIn() {
        const std::string domain = platform::buildconfig::applicationBundleIdentifier;
        const auto dir = settingsFolder();
        std::filesystem::create_directories(dir);
        platform::UserDefaults defaults(dir / (domain + ".defaults.sqlite"));
        defaults.set("UserPreferences.vpnUsername", "velmora-demo");
        defaults.set("UserPreferences.loggedIn", true);
    }

    static bool printed(QProcess& process, const char* line, std::string& output) {
        output += process.readAll().toStdString();
        return output.find(line) != std::string::npos;
    }

    testsupport::TempDir home{"velmora-program"};
};

// A copy of the program in an installation whose share/ another user owns shows none of that
// user's texts: it says so and starts without them.
TEST_F(ProgramTest, ACopyUsesNoResourcesAnotherUserCanChange) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const helpertest::ThrowawayUser other;
    const testsupport::TempDir copy("velmora-copy");
    const std::filesystem::path prefix = copy / "Contents";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(prefix / "share/velmora/strings");
    std::filesystem::copy_file(VELMORA_PROGRAM, prefix / "bin/velmora");
    std::ofstream(prefix / "share/velmora/strings/en.json") << "{}";
    ASSERT_EQ(::chown((prefix / "share").c_str(), other.uid(), other.gid()), 0);

    auto app = start({}, QString::fromStdString((prefix / "bin/velmora").string()));
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: started", output); })) << output;
    EXPECT_NE(
        output.find("Resources not used: " + prefix.string() + ": share belongs to another user"),
        std::string::npos)
        << output;
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    EXPECT_TRUE(app->waitForFinished(10000));
}

// Run by root with another user's settings folder (as sudo -E leaves it): the program says so and
// keeps to its own, leaving that user's settings, and a switch-off they planted there, alone.
TEST_F(ProgramTest, AnotherUsersSettingsFolderIsNotUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    const helpertest::ThrowawayUser other;
    const std::filesystem::path theirs = home / "theirs";
    const std::string domain = platform::buildconfig::applicationBundleIdentifier;
    const auto file = theirs / domain / (domain + ".defaults.sqlite");
    std::filesystem::create_directories(file.parent_path());
    {
        platform::UserDefaults planted(file);
        planted.set("AppPreference.killSwitchOffPending", true);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theirs))
        ASSERT_EQ(::lchown(entry.path().c_str(), other.uid(), other.gid()), 0);
    ASSERT_EQ(::chown(theirs.c_str(), other.uid(), other.gid()), 0);
    const auto listing = [&] {
        std::map<std::string, std::uintmax_t> sizes;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(theirs))
            sizes[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
        return sizes;
    };
    const auto before = listing();

    auto app = start({}, QStringLiteral(VELMORA_PROGRAM),
                     {{"XDG_CONFIG_HOME", QString::fromStdString(theirs.string())}});
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: started", output); })) << output;
    EXPECT_NE(
        output.find("XDG_CONFIG_HOME names " + theirs.string() + ", which belongs to another user"),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("asking the helper again"), std::string::npos) << output;
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    EXPECT_TRUE(app->waitForFinished(10000));
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(std::filesystem::exists(home / "home" / ".config" / domain));
}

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

// A service address left in the environment that would send the password in the clear, that
// the HTTP client refuses (a host that would become another) or that is no address at all ends
// the program at once with one line saying so, before it talks to anyone.
TEST_F(ProgramTest, AServiceAddressThatLeavesThisComputerInTheClearEndsTheProgram) {
    for (const auto& [variable, value] : std::vector<std::pair<QString, QString>>{
             {"VELMORA_SERVICE_URL", "http://example.com"},
             {"VELMORA_GATEWAY_HOST_URL", "http://10.0.0.1"},
             {"VELMORA_WEB_URL", "file:///tmp/pages"},
             {"VELMORA_SERVICE_URL", QString::fromUtf8("https://ex\u00a0ample.com")},
             {"VELMORA_INVENTORY_API_URL", "http://127.1:8471/api/"}}) {
        auto app = start({}, QStringLiteral(VELMORA_PROGRAM), {{variable, value}});
        ASSERT_TRUE(app->waitForFinished(10000));
        const std::string output = app->readAll().toStdString();
        EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
        EXPECT_NE(app->exitCode(), 0) << output;
        EXPECT_NE(output.find(variable.toStdString()), std::string::npos) << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        EXPECT_EQ(output.find("velmora: started"), std::string::npos) << output;
    }
}

TEST_F(ProgramTest, ASignedInUserGetsTheMainWindowWhichDoesNotHoldUpAQuit) {
    signIn();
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

// Every seam through which a lower layer reaches the program's own parts is installed before
// the program says it has started: none is named in the log, and the message store has its
// schema.
TEST_F(ProgramTest, EverySeamIsInstalledAtStart) {
    signIn();
    auto app = start();
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: started", output); })) << output;
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000)) << output;
    output += app->readAll().toStdString();
    EXPECT_EQ(output.find("not installed"), std::string::npos) << output;
    EXPECT_EQ(output.find("without a schema"), std::string::npos) << output;
}

// A message kept from an earlier run, with markup naming a local image and a body of 5 MiB,
// is listed at start like any other: the program starts, shows its window and stays up.
TEST_F(ProgramTest, AStoredMessageWithMarkupDoesNotStopTheStart) {
    signIn();
    std::string output;
    {
        auto first = start(); // makes the message store
        ASSERT_TRUE(waitUntil([&] {
            return printed(*first, "velmora: first window shown", output);
        })) << output;
        ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
        ASSERT_TRUE(first->waitForFinished(10000)) << output;
    }
    const auto store =
        home / "data" / platform::buildconfig::applicationBundleIdentifier / "Velmora.sqlite";
    ASSERT_TRUE(std::filesystem::exists(store));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
        const std::string title = "<img src=\"file://" + (home / "picture.png").string() +
                                  "\"><b>Bold</b> <a href=\"https://evil.example/\">link</a>";
        const std::string body(5 * 1024 * 1024, 'x');
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(
                      db,
                      "INSERT INTO AppNotification (appVersionFrom, appVersionTo, id, title, "
                      "message, type, createdAt, username) VALUES (0, 1e9, 'hostile', ?1, ?2, "
                      "'temporary', 0, 'velmora-demo')",
                      -1, &insert, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_bind_text(insert, 1, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, body.c_str(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    output.clear();
    auto app = start();
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: first window shown", output); }))
        << output;
    EXPECT_FALSE(app->waitForFinished(1500)) << output; // stays up
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000)) << output;
    output += app->readAll().toStdString();
    EXPECT_EQ(app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app->exitCode(), 0) << output;
}

// An update download cut short by a kill leaves its temporary; the next start removes it, but
// not the temporary of a download that another running copy holds.
TEST_F(ProgramTest, TheStartRemovesTemporariesThatKilledDownloadsLeft) {
    const auto downloads =
        home / "data" / platform::buildconfig::applicationBundleIdentifier / "Downloads";
    std::filesystem::create_directories(downloads);
    const auto abandoned = downloads / ".Velmora.deb.k1LLed";
    const auto held = downloads / ".Velmora.deb.Runn1n";
    for (const auto& file : {abandoned, held})
        std::ofstream(file) << std::string(4096, 'p');
    const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);

    auto app = start();
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "unfinished download", output); })) << output;
    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_TRUE(std::filesystem::exists(held));
    ::close(heldFd);
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000)) << output;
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

// A start that meets the first while it holds the one-instance name but offers no "Activate" yet
// (it is still starting, not quitting) waits for the offer and hands over to it.
TEST_F(ProgramTest, ASecondStartWhileTheFirstStillStartsHandsOverOnceItIsUp) {
    auto first = start({}, QStringLiteral(VELMORA_PROGRAM), {{"VELMORA_ACTIVATE_DELAY", "3"}});
    std::string firstOutput;
    ASSERT_TRUE(waitUntil([&] { return printed(*first, "before offering Activate", firstOutput); }))
        << firstOutput;

    auto second = start();
    // Well before the 30 s a start waits for a quitting program.
    const auto soon = testsupport::scaledForSanitizer(std::chrono::seconds(15));
    ASSERT_TRUE(second->waitForFinished(int(soon.count()))) << second->readAll().toStdString();
    const std::string secondOutput = second->readAll().toStdString();
    EXPECT_EQ(second->exitCode(), 0) << secondOutput;
    EXPECT_NE(secondOutput.find("already running"), std::string::npos) << secondOutput;
    EXPECT_EQ(secondOutput.find("quitting"), std::string::npos) << secondOutput;
    ASSERT_TRUE(waitUntil([&] {
        return printed(*first, "velmora: activated by another start", firstOutput);
    })) << firstOutput;
    EXPECT_EQ(first->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    EXPECT_TRUE(first->waitForFinished(10000));
}

// A named pipe in the quitting lock's place (the user's own processes may put one there) holds up
// neither a start nor a quit after TERM: each replaces it with a lock file and says so.
TEST_F(ProgramTest, ANamedPipeInTheQuittingLocksPlaceHoldsUpNeitherAStartNorAQuit) {
    const auto lock = settingsFolder() / "quitting.lock";
    std::filesystem::create_directories(lock.parent_path());
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    auto app = start();
    std::string output;
    ASSERT_TRUE(waitUntil([&] { return printed(*app, "velmora: started", output); })) << output;
    EXPECT_NE(output.find("replaced " + lock.string() + ": it was a named pipe"), std::string::npos)
        << output;

    std::filesystem::remove(lock);
    ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    ASSERT_TRUE(app->waitForFinished(10000)) << output;
    output += app->readAll().toStdString();
    EXPECT_EQ(app->exitCode(), 0) << output;
    EXPECT_NE(output.find("velmora: quit"), std::string::npos) << output;
    struct stat status {};
    ASSERT_EQ(::lstat(lock.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// The settings folder and the quitting lock loosened by hand (0755, 0644), and someone else
// holding a shared lock on it (as root: another user, whose file it is; otherwise a process of
// this user's): a start does not wait for it (an instance that quit would hold it), but replaces
// it, and the folder ends 0700.
TEST_F(ProgramTest, ALoosenedQuittingLockHeldBySomeoneElseHoldsUpNoStart) {
    const auto folder = settingsFolder();
    const auto lock = folder / "quitting.lock";
    std::filesystem::create_directories(folder);
    std::ofstream(lock) << "";
    for (const auto& [path, mode] : std::vector<std::pair<std::filesystem::path, mode_t>>{
             {home.path(), 0755}, {home / "config", 0755}, {folder, 0755}, {lock, 0644}})
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    struct stat loosened {};
    ASSERT_EQ(::stat(lock.c_str(), &loosened), 0);

    std::optional<helpertest::ThrowawayUser> other;
    platform::UniqueFd heldHere;
    pid_t holder = -1;
    int release[2] = {-1, -1};
    if (::geteuid() == 0) {
        other.emplace();
        ASSERT_EQ(::chown(lock.c_str(), other->uid(), other->gid()), 0);
        int ready[2];
        ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
        holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            // The other user opens it and holds a shared lock until the test lets go.
            ::close(release[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(other->gid()) != 0 ||
                ::setuid(other->uid()) != 0)
                ::_exit(2);
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_SH) != 0)
                ::_exit(3);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1)
                ::_exit(4);
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user could not hold the lock";
        ::close(ready[0]);
    } else {
        heldHere.reset(::open(lock.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(heldHere);
        ASSERT_EQ(::flock(heldHere.get(), LOCK_SH), 0);
    }

    auto app = start();
    std::string output;
    const bool started = waitUntil([&] { return printed(*app, "velmora: started", output); });
    if (holder > 0) {
        ::close(release[1]);
        ::waitpid(holder, nullptr, 0);
    }
    ASSERT_TRUE(started) << output;
    EXPECT_EQ(output.find("still ending"), std::string::npos) << output;
    const std::string was = other ? "a file of another user" : "a file with mode 0644";
    EXPECT_NE(output.find("replaced " + lock.string() + ": it was " + was), std::string::npos)
        << output;
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    ASSERT_EQ(::lstat(lock.c_str(), &status), 0);
    EXPECT_NE(status.st_ino, loosened.st_ino);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ::kill(static_cast<pid_t>(app->processId()), SIGTERM);
    EXPECT_TRUE(app->waitForFinished(10000));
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
