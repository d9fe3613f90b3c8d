#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "tests/helpertool/support/HelperDaemonTest.h"
#include "tests/helpertool/support/OwnGroup.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using testing::HasSubstr;
using zephhelper::FirewallManager;

namespace {

// Runs one asynchronous operation and waits for its answer and the thread it came on.
struct Answer {
    bool value = false;
    std::thread::id thread;
};

Answer await(const std::function<void(FirewallManager::Completion)>& operation) {
    std::promise<Answer> answered;
    auto answer = answered.get_future();
    operation([&answered](bool value) { answered.set_value({value, std::this_thread::get_id()}); });
    return answer.get();
}

class FirewallManagerTest : public helpertest::HelperDaemonTest {
protected:
    FirewallManager::Configuration configuration() const {
        FirewallManager::Configuration configuration;
        configuration.socketPath = daemon.socket();
        return configuration;
    }

    FirewallManager manager{configuration()};

    void SetUp() override {
        HelperDaemonTest::SetUp();
        manager.setLogHandler(nullptr);
    }

    bool enable(const std::string& address) {
        return await([&](auto done) { manager.enableFirewall(address, std::move(done)); }).value;
    }
    bool anyEnabled() {
        return await([&](auto done) { manager.isAnyFirewallEnabled(std::move(done)); }).value;
    }
};

} // namespace

TEST_F(FirewallManagerTest, HelperStatusIsTrueOnlyWhenTheHelperAnswersWithItsVersion) {
    const Answer answer = await([&](auto done) { manager.helperStatus(std::move(done)); });
    EXPECT_TRUE(answer.value);
    EXPECT_NE(answer.thread, std::this_thread::get_id());

    FirewallManager::Configuration nowhere;
    nowhere.socketPath = dir / "no-helper.sock";
    FirewallManager absent(nowhere);
    EXPECT_FALSE(await([&](auto done) { absent.helperStatus(std::move(done)); }).value);
    EXPECT_FALSE(await([&](auto done) { absent.disableFirewall(std::move(done)); }).value);
}

TEST_F(FirewallManagerTest, StatusAsksBothQuestionsOnOneConnection) {
    const auto status = [](FirewallManager& manager) {
        std::promise<FirewallManager::Status> answered;
        manager.status([&](FirewallManager::Status value) { answered.set_value(value); });
        return answered.get_future().get();
    };
    FirewallManager::Status off = status(manager);
    EXPECT_TRUE(off.helperInstalled);
    EXPECT_FALSE(off.firewallEnabled);
    EXPECT_EQ(daemon.acceptedConnections(), 1u);

    manager.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
    ASSERT_TRUE(enable(""));
    FirewallManager::Status on = status(manager);
    EXPECT_TRUE(on.helperInstalled);
    EXPECT_TRUE(on.firewallEnabled);
    EXPECT_EQ(daemon.acceptedConnections(), 3u);

    FirewallManager::Configuration nowhere;
    nowhere.socketPath = dir / "no-helper.sock";
    FirewallManager absent(nowhere);
    absent.setLogHandler(nullptr);
    FirewallManager::Status none = status(absent);
    EXPECT_FALSE(none.helperInstalled);
    EXPECT_FALSE(none.firewallEnabled);
}

// Whether the table is loaded, told apart from no answer: without a helper's socket no table can
// have been loaded; a helper that is killed leaves its socket and maybe its table, so its silence
// leaves the state unknown.
TEST_F(FirewallManagerTest, TheFirewallsStateIsUnknownOnlyWhenAHelpersSocketDoesNotAnswer) {
    const auto state = [](FirewallManager& asked) {
        std::promise<std::optional<bool>> answered;
        asked.firewallState([&](std::optional<bool> value) { answered.set_value(value); });
        return answered.get_future().get();
    };
    EXPECT_EQ(state(manager), false);
    manager.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
    ASSERT_TRUE(enable(""));
    EXPECT_EQ(state(manager), true);

    FirewallManager::Configuration nowhere;
    nowhere.socketPath = dir / "no-helper.sock";
    FirewallManager absent(nowhere);
    absent.setLogHandler(nullptr);
    EXPECT_FALSE(absent.helperShouldAnswer());
    EXPECT_EQ(state(absent), false);

    ::kill(daemon.pid(), SIGKILL);
    ASSERT_TRUE(daemon.waitForExit(std::chrono::seconds(10)));
    EXPECT_TRUE(manager.helperShouldAnswer());
    EXPECT_EQ(state(manager), std::nullopt);
    EXPECT_FALSE(anyEnabled());
}

// A helper that closes the connection unanswered before the timeout refuses this program (one
// installed before it does); one that takes the request and never answers is silent, as is one
// whose queue is full; a socket nobody listens on is unreachable. Either way nothing is answered
// and the firewall's state is unknown.
TEST_F(FirewallManagerTest, AHelperThatRefusesThisProgramIsToldApartFromASilentOne) {
    using Unanswering = helpertest::StandInHelper::Unanswering;
    const auto state = [](FirewallManager& asked) {
        std::promise<std::optional<bool>> answered;
        asked.firewallState([&](std::optional<bool> value) { answered.set_value(value); });
        return answered.get_future().get();
    };
    const auto switchOff = [](FirewallManager& asked) {
        std::promise<FirewallManager::SwitchOff> answered;
        asked.switchOff([&](FirewallManager::SwitchOff value) { answered.set_value(value); });
        return answered.get_future().get();
    };
    struct Row {
        const char* name;
        std::optional<Unanswering> helper;
        zephhelper::Unanswered why;
        // Short where the answer is the timeout itself; long where the answer must come before
        // it, however loaded the machine.
        std::chrono::milliseconds timeout;
    };
    // The test's user, a member of the group the client names (root always is), is refused as
    // this version.
    const Row rows[] = {
        {"refusing", Unanswering::refusing, zephhelper::Unanswered::refuses,
         std::chrono::seconds(20)},
        {"silent", Unanswering::silent, zephhelper::Unanswered::silent,
         std::chrono::milliseconds(300)},
        // Hung: its queue full, a connect finds no room before the timeout.
        {"full", Unanswering::full, zephhelper::Unanswered::silent, std::chrono::milliseconds(300)},
        // The daemon: its socket stays, nothing listens.
        {"killed", std::nullopt, zephhelper::Unanswered::unreachable,
         std::chrono::milliseconds(300)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path socket = dir / (std::string(row.name) + ".sock");
        std::optional<helpertest::StandInHelper> helper;
        if (row.helper)
            helper.emplace(socket, *row.helper);
        FirewallManager::Configuration impatient;
        impatient.socketPath = row.helper ? socket : daemon.socket();
        impatient.timeout = row.timeout;
        impatient.clientGroup = helpertest::ownPrimaryGroup();
        FirewallManager asking(impatient);
        asking.setLogHandler(nullptr);
        if (!row.helper) {
            ::kill(daemon.pid(), SIGKILL);
            ASSERT_TRUE(daemon.waitForExit(std::chrono::seconds(10)));
        }
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(await([&](auto done) { asking.helperStatus(std::move(done)); }).value);
        EXPECT_EQ(asking.unanswered(), row.why);
        // A refusal comes at once, not at the timeout.
        if (row.why == zephhelper::Unanswered::refuses) {
            EXPECT_LT(std::chrono::steady_clock::now() - started, impatient.timeout);
        }
        EXPECT_TRUE(asking.helperShouldAnswer());
        EXPECT_EQ(state(asking), std::nullopt);
        EXPECT_EQ(switchOff(asking), FirewallManager::SwitchOff::unanswered);
        EXPECT_EQ(asking.unanswered(), row.why);
    }
    // An answer after a refusal: no longer refused.
    FirewallManager::Configuration answering;
    answering.socketPath = dir / "answering.sock";
    answering.clientGroup = helpertest::ownPrimaryGroup();
    FirewallManager asking(answering);
    asking.setLogHandler(nullptr);
    {
        const helpertest::StandInHelper refusing(answering.socketPath, Unanswering::refusing);
        await([&](auto done) { asking.helperStatus(std::move(done)); });
        ASSERT_EQ(asking.unanswered(), zephhelper::Unanswered::refuses);
    }
    const helpertest::StandInHelper versioned(answering.socketPath, [](const auto&) {
        return helpertest::StandInHelper::Answer{{}, HelperInfo::CFBundleShortVersionString};
    });
    EXPECT_TRUE(await([&](auto done) { asking.helperStatus(std::move(done)); }).value);
    EXPECT_EQ(asking.unanswered(), std::nullopt);
}

// A member's connection that the helper closes unanswered is asked once more at once, on a fresh
// connection, since a helper that restarts closes the connections it held: a second close is a
// refusal of this program, an answer no failure at all. Both the single questions and the status's
// pair go so. (The client names the user's own group as the helper's: a member.)
TEST(FirewallManagerClosedConnection, IsAskedOnceMoreBeforeItCountsAsARefusal) {
    using helpertest::StandInHelper;
    const testsupport::TempDir dir("closed");
    FirewallManager::Configuration configuration;
    configuration.socketPath = dir / "helper.sock";
    configuration.timeout = std::chrono::seconds(5);
    configuration.clientGroup = helpertest::ownPrimaryGroup();
    const auto versioned = [](const std::vector<std::string>& arguments) {
        if (arguments.front() == HelperProtocol::getVersion)
            return StandInHelper::Answer{{}, HelperInfo::CFBundleShortVersionString};
        return StandInHelper::Answer{{}, 0};
    };
    struct Row {
        const char* name;
        std::function<std::unique_ptr<StandInHelper>()> helper;
        bool answered;
        std::optional<zephhelper::Unanswered> why;
    };
    const Row rows[] = {
        {"restarted",
         [&] { return std::make_unique<StandInHelper>(configuration.socketPath, versioned, 1); },
         true, std::nullopt},
        {"refusing",
         [&] {
             return std::make_unique<StandInHelper>(configuration.socketPath,
                                                    StandInHelper::Unanswering::refusing);
         },
         false, zephhelper::Unanswered::refuses},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            const auto helper = row.helper();
            FirewallManager asking(configuration);
            asking.setLogHandler(nullptr);
            const auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(await([&](auto done) { asking.helperStatus(std::move(done)); }).value,
                      row.answered);
            EXPECT_EQ(asking.unanswered(), row.why);
            EXPECT_EQ(helper->connections(), 2u);
            // At once: neither close waits for the timeout.
            EXPECT_LT(std::chrono::steady_clock::now() - started, configuration.timeout);
        }
        fs::remove(configuration.socketPath);
        const auto helper = row.helper();
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        std::promise<FirewallManager::Status> status;
        asking.status([&](FirewallManager::Status answer) { status.set_value(answer); });
        EXPECT_EQ(status.get_future().get().helperInstalled, row.answered);
        EXPECT_EQ(asking.unanswered(), row.why);
        EXPECT_EQ(helper->connections(), 2u);
        fs::remove(configuration.socketPath);
    }
}

// A switch-off asked with `stillWanted` is checked when its turn comes on the queue, and again
// before a connection the helper closed is asked once more: one no longer wanted is not sent
// (again), and ends as not sent.
TEST(FirewallManagerClosedConnection, ASwitchOffNoLongerWantedIsNotSent) {
    using helpertest::StandInHelper;
    using SwitchOff = FirewallManager::SwitchOff;
    const testsupport::TempDir dir("withdrawn");
    FirewallManager::Configuration configuration;
    configuration.socketPath = dir / "helper.sock";
    configuration.timeout = std::chrono::seconds(5);
    configuration.clientGroup = helpertest::ownPrimaryGroup();
    struct Row {
        const char* name;
        int wantedFor; // how many times it says it is still wanted
        SwitchOff result;
        std::size_t connections;
    };
    const Row rows[] = {
        {"not wanted when its turn comes", 0, SwitchOff::notSent, 0},
        {"not wanted once the helper closed it", 1, SwitchOff::notSent, 1},
        {"wanted throughout", 2, SwitchOff::done, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> answered{0};
        // A helper that restarts: the first connection closed unanswered, then answers.
        const StandInHelper helper(
            configuration.socketPath,
            [&](const std::vector<std::string>&) {
                ++answered;
                return StandInHelper::Answer{{}, 0};
            },
            1);
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        std::atomic<int> asked{0};
        std::promise<SwitchOff> result;
        asking.switchOff([&](SwitchOff ended) { result.set_value(ended); }, true,
                         [&] { return asked++ < row.wantedFor; });
        EXPECT_EQ(result.get_future().get(), row.result);
        EXPECT_EQ(helper.connections(), row.connections);
        EXPECT_EQ(answered, row.result == SwitchOff::done ? 1 : 0);
        fs::remove(configuration.socketPath);
    }
}

// Why a switch-off was not done, as the helper tells it: the kill switch loaded is another
// user's, or it failed, or a later request took its place.
TEST_F(FirewallManagerTest, ASwitchOffTellsWhyItWasNotDone) {
    using SwitchOff = FirewallManager::SwitchOff;
    const auto switchOff = [](FirewallManager& asked) {
        std::promise<SwitchOff> answered;
        asked.switchOff([&](SwitchOff value) { answered.set_value(value); });
        return answered.get_future().get();
    };
    const std::string command = HelperProtocol::disableFirewall;
    struct Row {
        std::vector<std::string> texts;
        int reply;
        SwitchOff result;
    };
    const Row rows[] = {
        {{HelperProtocol::refusal(command, HelperProtocol::anotherUsersKillSwitch)},
         -1,
         SwitchOff::anotherUsers},
        {{HelperProtocol::refusal(command, "some other reason")}, -1, SwitchOff::notDone},
        {{HelperProtocol::failure(command, "nft could not be run")}, -1, SwitchOff::notDone},
        {{HelperProtocol::replaced(command)}, 0, SwitchOff::notDone},
        {{}, 1, SwitchOff::notDone},
        {{"- - - a text that says nothing - - -"}, 0, SwitchOff::done},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.texts.empty() ? std::to_string(row.reply) : row.texts.front());
        FirewallManager::Configuration configuration;
        configuration.socketPath = dir / "stand-in.sock";
        const helpertest::StandInHelper helper(
            configuration.socketPath, [&](const auto& arguments) {
                EXPECT_EQ(arguments, std::vector<std::string>{command});
                return helpertest::StandInHelper::Answer{row.texts, row.reply};
            });
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        EXPECT_EQ(switchOff(asking), row.result);
    }

    // The daemon itself: done with this user's table and with none.
    manager.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
    ASSERT_TRUE(enable(""));
    EXPECT_EQ(switchOff(manager), SwitchOff::done);
    EXPECT_EQ(toolFile("table"), "");
    EXPECT_EQ(switchOff(manager), SwitchOff::done);
}

TEST_F(FirewallManagerTest, EnableLoadsTheKillSwitchBuiltFromItsParameters) {
    const zephhelper::KillSwitchParameters parameters{"10.0.0.1", 1194, "udp", "tun0"};
    manager.setKillSwitchParameters(parameters);

    EXPECT_FALSE(anyEnabled());
    EXPECT_TRUE(enable(""));
    EXPECT_EQ(toolFile("table"), *zephhelper::killSwitchRuleText(parameters));
    EXPECT_TRUE(anyEnabled());

    // A given address stands in for the configured server.
    EXPECT_TRUE(enable("192.0.2.7"));
    EXPECT_THAT(toolFile("table"), HasSubstr("ip daddr 192.0.2.7 udp dport 1194 accept"));

    EXPECT_TRUE(await([&](auto done) { manager.disableFirewall(std::move(done)); }).value);
    EXPECT_FALSE(anyEnabled());
}

TEST_F(FirewallManagerTest, RulesThatCannotBeBuiltAnswerFalseWithoutAskingTheHelper) {
    manager.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
    const Answer answer =
        await([&](auto done) { manager.enableFirewall("not-an-address", std::move(done)); });
    EXPECT_FALSE(answer.value);
    EXPECT_NE(answer.thread, std::this_thread::get_id());
    EXPECT_EQ(toolFile("nft-calls"), "");
}

TEST_F(FirewallManagerTest, TheHelpersTextsReachTheLogHandler) {
    std::vector<std::string> texts;
    manager.setLogHandler([&texts](const std::string& text) { texts.push_back(text); });
    std::promise<std::optional<std::string>> answered;
    manager.helperVersion([&](std::optional<std::string> version) { answered.set_value(version); });
    EXPECT_EQ(answered.get_future().get(), HelperInfo::CFBundleShortVersionString);
    EXPECT_THAT(texts, testing::ElementsAre("connectWithPaths - - - getVersion",
                                            "connectWithPaths - - - CFBundleShortVersionString "));
}

TEST_F(FirewallManagerTest, InstallHelperPutsTheHelperAndItsUnitsUnderTheRoot) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing goes through pkexec when not root";
    testsupport::TempDir root("helper-root");
    fs::create_directories(root / "etc");
    std::ofstream(root / "etc/passwd") << "someone:x:1234:1234::/nonexistent:/usr/sbin/nologin\n";
    std::ofstream(root / "etc/group") << "someone:x:1234:\n";
    FirewallManager::Configuration install = configuration();
    install.helperSourceDir = helpertest::helperExecutable().parent_path();
    install.installRoot = root.path();
    install.installMember = "someone";
    FirewallManager installer(install);
    platform::Error error;
    ASSERT_TRUE(installer.installHelper(&error)) << error.message;

    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helper = zephhelper::HelperInstaller::helperPath(root.path());
    const fs::path units = zephhelper::HelperInstaller::unitDirectory(root.path());
    EXPECT_EQ(testsupport::readFile(helper), testsupport::readFile(helpertest::helperExecutable()));
    EXPECT_EQ(fs::status(helper).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(testsupport::readFile(fs::path(helper) += ".sig"),
              testsupport::readFile(fs::path(helpertest::helperExecutable()) += ".sig"));
    EXPECT_THAT(testsupport::readFile(units / (id + ".service")),
                HasSubstr("ExecStart=/usr/local/sbin/" + id + "\n"));
    EXPECT_THAT(testsupport::readFile(units / (id + ".socket")),
                HasSubstr("ListenStream=/run/" + id + ".sock\n"));
    EXPECT_TRUE(fs::is_symlink(units / "sockets.target.wants" / (id + ".socket")));
    // The helper's client group, with the user who asked for the installation in it.
    EXPECT_THAT(testsupport::readFile(root / "etc/group"),
                testing::ContainsRegex("\nvelmora:x:[0-9]+:someone\n"));

    install.helperSourceDir = dir / "nothing-here";
    FirewallManager broken(install);
    EXPECT_FALSE(broken.installHelper(&error));
    EXPECT_EQ(error.domain, "HelperInstaller");
}

TEST_F(FirewallManagerTest, NothingIsInstalledWhenTheSocketIsSetAtRunTime) {
    // The installed helper would listen on the system's socket, never on this one.
    const testsupport::ScopedEnvironmentVariable socket("VELMORA_HELPER_SOCKET",
                                                        (dir / "own.sock").string());
    testsupport::TempDir root("helper-root");
    FirewallManager::Configuration install = FirewallManager::Configuration::defaults();
    EXPECT_TRUE(install.socketSetAtRunTime);
    install.installRoot = root.path();
    install.pkexec = "/bin/false";
    platform::Error error;
    EXPECT_FALSE(FirewallManager(install).installHelper(&error));
    EXPECT_EQ(error.domain, "HelperInstaller");
    EXPECT_THAT(error.message, HasSubstr("VELMORA_HELPER_SOCKET"));
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// The helper's files are taken only from beside the program (here the build tree); a program
// without them does not install, says which file is missing, and never asks for authorisation.
TEST_F(FirewallManagerTest, TheHelpersFilesComeOnlyFromBesideTheProgram) {
    const auto defaults = FirewallManager::Configuration::defaults();
    EXPECT_TRUE(fs::is_regular_file(defaults.helperSourceDir / HelperInfo::CFBundleIdentifier))
        << defaults.helperSourceDir;
    EXPECT_TRUE(fs::is_regular_file(defaults.installer)) << defaults.installer;

    const fs::path asked = dir / "asked";
    const fs::path pkexec = dir / "pkexec";
    std::ofstream(pkexec) << "#!/bin/sh\ntouch '" << asked.string() << "'\n";
    ::chmod(pkexec.c_str(), 0755);
    testsupport::TempDir root("helper-root");
    for (const auto& [source, installer] :
         std::vector<std::pair<fs::path, fs::path>>{{{}, {}},
                                                    {dir / "missing", defaults.installer},
                                                    {defaults.helperSourceDir, dir / "missing"}}) {
        if (::geteuid() == 0 && source == defaults.helperSourceDir)
            continue; // root installs itself, without helperctl
        FirewallManager::Configuration install = configuration();
        install.helperSourceDir = source;
        install.installer = installer;
        install.pkexec = pkexec;
        install.installRoot = root.path();
        platform::Error error;
        EXPECT_FALSE(FirewallManager(install).installHelper(&error)) << source << " " << installer;
        EXPECT_EQ(error.domain, "HelperInstaller");
        EXPECT_THAT(error.message, HasSubstr("not where this program's installation keeps them"));
    }
    EXPECT_FALSE(fs::exists(asked));
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// One deadline bounds an exchange from the connect to the reply: a helper that sends a text
// every half deadline and never replies is given up at the deadline, not held for as long as it
// keeps talking.
TEST_F(FirewallManagerTest, AnExchangeEndsAtItsDeadlineWhateverTextsArrive) {
    using namespace std::chrono_literals;
    FirewallManager::Configuration impatient;
    impatient.socketPath = dir / "trickling.sock";
    impatient.timeout = 1s;
    FirewallManager asking(impatient);
    std::vector<std::string> texts;
    asking.setLogHandler([&texts](const std::string& text) { texts.push_back(text); });
    const helpertest::StandInHelper helper(impatient.socketPath, impatient.timeout / 2);

    std::promise<bool> answered;
    const auto started = std::chrono::steady_clock::now();
    asking.helperStatus([&](bool installed) { answered.set_value(installed); });
    auto answer = answered.get_future();
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << "held past the deadline";
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(answer.get());
    EXPECT_GE(took, impatient.timeout);
    EXPECT_LT(took, impatient.timeout + testsupport::scaledForSanitizer(400ms));
    EXPECT_FALSE(texts.empty()); // the texts came, and did not hold the request
    EXPECT_EQ(asking.unanswered(), zephhelper::Unanswered::silent);
    EXPECT_EQ(helper.connections(), 1u);
}

// Why a helper closed the connection unanswered, told as the helper judges the user: from the
// group database (the user's name and primary group), with the helper's group a setting. The
// client runs as throwaway users, against a stand-in that closes every connection or stays
// silent, and against the daemon itself.
TEST_F(FirewallManagerTest, AClosedConnectionIsToldAsTheHelperJudgesTheUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "throwaway users need root";
    using namespace std::chrono_literals;
    using helpertest::StandInHelper;
    using Unanswered = zephhelper::Unanswered;
    const testsupport::TempDir place("stand-in");
    fs::permissions(place.path(), fs::perms(0755));
    const helpertest::ThrowawayGroup group;
    const helpertest::ThrowawayUser user;
    // What a switch-off as `user` gets: the answer, or why there was none.
    const auto asUser = [&](const fs::path& socket) {
        return helpertest::outputAsUser(user, [&] {
            FirewallManager::Configuration configuration;
            configuration.socketPath = socket;
            configuration.timeout = 1s;
            configuration.clientGroup = group.name();
            FirewallManager asking(configuration);
            asking.setLogHandler(nullptr);
            std::promise<FirewallManager::SwitchOff> done;
            asking.switchOff([&](FirewallManager::SwitchOff off) { done.set_value(off); });
            const auto off = done.get_future().get();
            const auto why = asking.unanswered();
            helpertest::writeOutput(off == FirewallManager::SwitchOff::done ? "done"
                                    : !why                                  ? "answered"
                                    : *why == Unanswered::notMember         ? "not a member"
                                    : *why == Unanswered::refuses           ? "refuses"
                                    : *why == Unanswered::silent            ? "silent"
                                                                            : "unreachable");
        });
    };
    const auto standIn = [&](const char* name, StandInHelper::Unanswering how) {
        const fs::path socket = place / name;
        auto helper = std::make_unique<StandInHelper>(socket, how);
        fs::permissions(socket, fs::perms(0777));
        return std::pair(socket, std::move(helper));
    };
    {
        const auto [socket, helper] = standIn("closing.sock", StandInHelper::Unanswering::refusing);
        EXPECT_EQ(asUser(socket), "not a member");
        ASSERT_TRUE(group.add(user));
        EXPECT_EQ(asUser(socket), "refuses");
    }
    {
        const auto [socket, helper] = standIn("silent.sock", StandInHelper::Unanswering::silent);
        EXPECT_EQ(asUser(socket), "silent");
    }
    // Root, whom the helper always serves, is never told it is not a member.
    {
        const auto [socket, helper] = standIn("root.sock", StandInHelper::Unanswering::refusing);
        FirewallManager::Configuration configuration;
        configuration.socketPath = socket;
        configuration.clientGroup = group.name();
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        await([&](auto done) { asking.disableFirewall(std::move(done)); });
        EXPECT_EQ(asking.unanswered(), Unanswered::refuses);
    }

    // The daemon, serving the throwaway group: a non-member is closed unanswered, a member is
    // answered.
    const helpertest::ThrowawayUser outsider;
    helpertest::HelperDaemon served(
        tools.servingGroup(place / "helper.sock", dir / "served-rules", group.name()));
    ASSERT_TRUE(served.listening()) << served.errors();
    EXPECT_EQ(asUser(served.socket()), "done");
    const auto outsiderAsks = helpertest::outputAsUser(outsider, [&] {
        FirewallManager::Configuration configuration;
        configuration.socketPath = served.socket();
        configuration.clientGroup = group.name();
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        std::promise<void> done;
        asking.switchOff([&](FirewallManager::SwitchOff) { done.set_value(); });
        done.get_future().get();
        helpertest::writeOutput(asking.unanswered() == Unanswered::notMember ? "not a member"
                                                                             : "told otherwise");
    });
    EXPECT_EQ(outsiderAsks, "not a member");
}

// The kill switch belongs to the member who loaded it. Another member's switch-off is refused as
// another user's; so is root's when root asks for its own only (an owed switch-off), and the
// table stays. Root's plain switch-off still removes it.
TEST_F(FirewallManagerTest, ASwitchOffForItsOwnUserOnlyLeavesAnotherUsersKillSwitch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "throwaway users need root";
    using SwitchOff = FirewallManager::SwitchOff;
    const testsupport::TempDir place("owned");
    fs::permissions(place.path(), fs::perms(0755));
    const helpertest::ThrowawayGroup group;
    const helpertest::ThrowawayUser alice;
    const helpertest::ThrowawayUser bob;
    ASSERT_TRUE(group.add(alice));
    ASSERT_TRUE(group.add(bob));
    helpertest::HelperDaemon served(
        tools.servingGroup(place / "helper.sock", dir / "owned-rules", group.name()));
    ASSERT_TRUE(served.listening()) << served.errors();
    FirewallManager::Configuration configuration;
    configuration.socketPath = served.socket();
    configuration.clientGroup = group.name();
    const auto asMember = [&](const helpertest::ThrowawayUser& member, bool load) {
        return helpertest::outputAsUser(member, [&] {
            FirewallManager asking(configuration);
            asking.setLogHandler(nullptr);
            asking.setKillSwitchParameters({"10.0.0.1", 1194, "udp", "tun0"});
            std::promise<std::string> done;
            if (load)
                asking.enableFirewall("", [&](bool made) { done.set_value(made ? "on" : "not"); });
            else
                asking.switchOff([&](SwitchOff off) {
                    done.set_value(off == SwitchOff::anotherUsers ? "another user's" : "other");
                });
            helpertest::writeOutput(done.get_future().get());
        });
    };
    const auto rootSwitchOff = [&](bool ownOnly) {
        FirewallManager asking(configuration);
        asking.setLogHandler(nullptr);
        std::promise<SwitchOff> done;
        asking.switchOff([&](SwitchOff off) { done.set_value(off); }, ownOnly);
        return done.get_future().get();
    };

    ASSERT_EQ(asMember(alice, true), "on");
    const std::string table = toolFile("table");
    ASSERT_NE(table, "");
    EXPECT_EQ(asMember(bob, false), "another user's");
    EXPECT_EQ(rootSwitchOff(true), SwitchOff::anotherUsers);
    EXPECT_EQ(toolFile("table"), table);
    EXPECT_EQ(rootSwitchOff(false), SwitchOff::done);
    EXPECT_EQ(toolFile("table"), "");
    // With none loaded, there is nothing of another user's to keep.
    EXPECT_EQ(rootSwitchOff(true), SwitchOff::done);
}
