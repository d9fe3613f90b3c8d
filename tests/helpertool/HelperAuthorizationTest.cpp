// Who may use the helper, as root in a network namespace made for the test, with throwaway users
// and a throwaway client group: members and root are served, everyone else is refused, a
// member's kill switch is its own, and no member's client can make the daemon wait. The daemon
// runs with the capabilities its systemd unit leaves it, on both ways of finding a peer.
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "helpertool/CodesignCheck.h"
#include "helpertool/HelperInfo.h"
#include "platform/codesign/CodeSignature.h"
#include "platform/ipc/FrameCodec.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/HelperDaemonTest.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iostream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using helpertest::NetworkNamespace;
using helpertest::ProcessAsUser;
using helpertest::RawClient;
using helpertest::ThrowawayGroup;
using helpertest::ThrowawayUser;
using platform::json::Json;
using testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

std::string rulesFor(const std::string& server) {
    return *zephhelper::killSwitchRuleText({server, 5000, "udp", "vtun0"});
}

// The unit's capability bounding set (helper.service.in).
const std::vector<std::string> unitCapabilities = {"/usr/bin/setpriv", "--inh-caps=-all",
                                                   "--bounding-set=-all,+net_admin,+sys_ptrace"};

class HelperAuthorization : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ASSERT_TRUE(ns.ok()) << "network namespaces cannot be made here";
        // Like /run: every user can reach the socket; the daemon decides whom it serves.
        fs::permissions(dir.path(), fs::perms(0755));
        group = std::make_unique<ThrowawayGroup>();
        alice = std::make_unique<ThrowawayUser>();
        bob = std::make_unique<ThrowawayUser>();
        mallory = std::make_unique<ThrowawayUser>();
        ASSERT_TRUE(group->add(*alice));
        ASSERT_TRUE(group->add(*bob));
        startDaemon();
    }

    void TearDown() override {
        if (HasFailure() && daemon)
            std::cerr << "daemon output:\n" << daemon->output() << daemon->errors();
    }

    void startDaemon(const fs::path& nft = NetworkNamespace::nft,
                     std::vector<std::string> environment = {}) {
        keeper.reset();
        daemon.reset();
        daemon = std::make_unique<helpertest::HelperDaemon>(helpertest::HelperDaemon::Options{
            dir / "helper.sock", dir / "rules", nft, tools.systemctl, ns.inside(unitCapabilities),
            group->name(), 0, 1, GetParam(), std::move(environment)});
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        keeper.emplace(daemon->socket());
    }

    bool tableLoaded() const {
        return ns.run({NetworkNamespace::nft, "list", "table", "inet", "velmora"});
    }
    std::string loadedTable() const {
        return ns.output({NetworkNamespace::nft, "list", "table", "inet", "velmora"});
    }
    fs::path ownerFile() const {
        return dir / "rules" /
               (std::string("com.iks.rules.") + HelperInfo::CFBundleIdentifier + ".owner");
    }
    std::string systemctlCalls() const {
        return fs::exists(dir / "systemctl-calls") ? testsupport::readFile(dir / "systemctl-calls")
                                                   : std::string();
    }
    // A build program or library as a member runs it: a copy in the row's folder, which the
    // member can reach wherever the build tree lies.
    fs::path forMembers(const fs::path& file) const {
        return helpertest::copyForOtherUsers(file, dir.path());
    }
    // The test process itself runs as root.
    std::optional<Json> asRoot(const std::vector<std::string>& arguments) {
        return RawClient(daemon->socket()).request(arguments).reply;
    }

    testsupport::TempDir dir{"helper-users"};
    helpertest::FakeTools tools{dir.path()};
    NetworkNamespace ns{"users"};
    std::unique_ptr<ThrowawayGroup> group;
    std::unique_ptr<ThrowawayUser> alice, bob, mallory; // alice and bob are members
    std::unique_ptr<helpertest::HelperDaemon> daemon;
    std::optional<helpertest::DaemonKeepAlive> keeper;
};

} // namespace

TEST_P(HelperAuthorization, UsersOutsideTheGroupAreRefusedAndChangeNothing) {
    ProcessAsUser outsider(*mallory, daemon->socket());
    EXPECT_FALSE(outsider.request({"getVersion"}));
    EXPECT_FALSE(outsider.request({"enableFirewall", rulesFor("10.77.0.2")}));
    EXPECT_FALSE(tableLoaded());
    EXPECT_FALSE(fs::exists(ownerFile()));

    ASSERT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    const std::string before = loadedTable();
    EXPECT_FALSE(outsider.request({"disableFirewall"}));
    EXPECT_FALSE(outsider.request({"enableFirewall", rulesFor("10.77.0.9")}));
    EXPECT_FALSE(outsider.request({"unloadAndInstallHelper"}));
    EXPECT_EQ(loadedTable(), before);
    EXPECT_EQ(systemctlCalls(), "");

    // One line for each of the five refusals (the test's daemon does not summarise).
    const std::string refusal = "@Helper refused 1 connection; last: uid " +
                                std::to_string(mallory->uid()) + ": uid " +
                                std::to_string(mallory->uid()) + " (" + mallory->name() +
                                ") is not a member of " + group->name() + "\n";
    EXPECT_EQ(daemon->outputCount(refusal), 5u) << daemon->output();
}

TEST_P(HelperAuthorization, AUserAddedToTheGroupIsAcceptedByItsRunningProcess) {
    ProcessAsUser process(*mallory, daemon->socket());
    EXPECT_FALSE(process.request({"getVersion"}));
    ASSERT_TRUE(group->add(*mallory));
    // The same process, which has not logged in again and whose own groups are unchanged.
    EXPECT_EQ(process.request({"getVersion"}), Json::array({"1.0.0"}));
}

TEST_P(HelperAuthorization, NoUserButRootHoldsMoreThanItsShareOfConnections) {
    const auto accepted = [&] { return daemon->acceptedConnections(); };
    const auto waitForAccepted = [&](std::size_t count) {
        for (int i = 0; i < 2000 && accepted() < count; ++i)
            std::this_thread::sleep_for(10ms);
        return accepted();
    };
    const std::string socket = daemon->socket().string();
    const std::string client = forMembers(helpertest::testClientExecutable()).string();
    // Each holds its connections for 20 s: long enough, even on a busy machine, for all of them
    // to be in at once.
    const auto hold = [&](const ThrowawayUser& user) {
        return std::async(std::launch::async, [&user, socket, client] {
            return helpertest::outputAsUser(
                user,
                [&] {
                    const char* argv[] = {client.c_str(), "hold", socket.c_str(),
                                          "12",           "20",   nullptr};
                    ::execv(argv[0], const_cast<char**>(argv));
                },
                60s);
        });
    };
    // Seven more members, made before any holds a place (making users takes a while).
    std::vector<std::unique_ptr<ThrowawayUser>> others; // outlive the processes run as them
    others.push_back(std::move(bob));
    for (int i = 0; i < 6; ++i) {
        others.push_back(std::make_unique<ThrowawayUser>());
        ASSERT_TRUE(group->add(*others.back()));
    }

    // One member asking for twelve gets eight.
    const std::size_t before = waitForAccepted(1); // the keep-alive's
    std::vector<std::future<std::string>> holders;
    holders.push_back(hold(*alice));
    ASSERT_EQ(waitForAccepted(before + 8), before + 8);
    for (int i = 0; i < 500 && daemon->output().find("already holds 8") == std::string::npos; ++i)
        std::this_thread::sleep_for(10ms);

    // The seven others asking for twelve each fill the places up to the four kept for root.
    for (const auto& member : others)
        holders.push_back(hold(*member));
    ASSERT_EQ(waitForAccepted(before + 60), before + 60);

    // Root gets in on each of them (one is the keep-alive's).
    std::vector<std::unique_ptr<RawClient>> roots;
    for (int i = 0; i < 3; ++i) {
        roots.push_back(std::make_unique<RawClient>(daemon->socket()));
        EXPECT_EQ(roots.back()->request({"getVersion"}).reply, Json::array({"1.0.0"})) << i;
    }

    EXPECT_EQ(holders.front().get(), "holding 8\n");
    int held = 8;
    for (std::size_t i = 1; i < holders.size(); ++i) {
        const std::string output = holders[i].get();
        ASSERT_TRUE(output.starts_with("holding ")) << output;
        const int count = std::stoi(output.substr(8));
        EXPECT_LE(count, 8);
        held += count;
    }
    const std::string output = daemon->output();
    // Under a heavy load a held connection can sit idle past the daemon's frame time-out; the
    // daemon then closes it and its place may go to another member.
    const auto timedOut = int(daemon->outputCount("without a complete request in time"));
    EXPECT_GE(held, 60);
    EXPECT_LE(held, 60 + timedOut);
    EXPECT_THAT(output,
                HasSubstr("uid " + std::to_string(alice->uid()) + " already holds 8 connections"));
    EXPECT_THAT(output, HasSubstr("the places left are kept for root"));
}

TEST_P(HelperAuthorization, AMembersKillSwitchIsItsOwn) {
    ProcessAsUser first(*alice, daemon->socket());
    ProcessAsUser second(*bob, daemon->socket());

    ASSERT_EQ(first.request({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    EXPECT_TRUE(tableLoaded());
    EXPECT_EQ(testsupport::readFile(ownerFile()), std::to_string(alice->uid()) + "\n");
    const std::string alices = loadedTable();

    // Another member may look, but neither switch it off nor replace it.
    EXPECT_EQ(second.request({"isAnyFirewallEnabled"}), Json::array({0}));
    EXPECT_EQ(second.request({"disableFirewall"}), Json::array({-1}));
    EXPECT_EQ(second.request({"enableFirewall", rulesFor("10.77.0.9")}), Json::array({-1}));
    EXPECT_EQ(loadedTable(), alices);

    // Its owner may do both.
    EXPECT_EQ(first.request({"enableFirewall", rulesFor("10.77.0.3")}), Json::array({0}));
    EXPECT_THAT(loadedTable(), HasSubstr("10.77.0.3"));
    EXPECT_EQ(first.request({"disableFirewall"}), Json::array({0}));
    EXPECT_FALSE(tableLoaded());
    EXPECT_FALSE(fs::exists(ownerFile()));

    // Root may change anyone's, and a member may not change root's.
    ASSERT_EQ(second.request({"enableFirewall", rulesFor("10.77.0.9")}), Json::array({0}));
    EXPECT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    EXPECT_EQ(testsupport::readFile(ownerFile()), "0\n");
    EXPECT_EQ(second.request({"disableFirewall"}), Json::array({-1}));
    EXPECT_EQ(first.request({"disableFirewall"}), Json::array({-1}));
    EXPECT_TRUE(tableLoaded());
    EXPECT_EQ(asRoot({"disableFirewall"}), Json::array({0}));
    EXPECT_FALSE(tableLoaded());
}

TEST_P(HelperAuthorization, AMemberIsToldNothingOfAnotherMembersKillSwitch) {
    ProcessAsUser owner(*alice, daemon->socket());
    ProcessAsUser other(*bob, daemon->socket());
    const std::string alices = std::to_string(alice->uid());
    const std::string bobs = std::to_string(bob->uid());
    // Bob asks about alice's kill switch, about root's, about his own, and for texts that only
    // her rules hold, for one that no rule holds and for any rule at all.
    const std::vector<std::string> questions[] = {
        {"isAnyFirewallEnabled", alices},
        {"isAnyFirewallEnabled", "0"},
        {"isAnyFirewallEnabled", bobs},
        {"isVPNFirewallEnabled", "198.51.100.77"},
        {"isVPNFirewallEnabled", "ip daddr 198.51.100.77 udp dport 1194"},
        {"isVPNFirewallEnabled", "10.99.0.9"},
        {"isVPNFirewallEnabled", ""},
    };
    const auto ask = [&] {
        std::vector<helpertest::Exchange> exchanges;
        for (const auto& question : questions)
            exchanges.push_back(other.exchange(question));
        return exchanges;
    };
    const auto none = ask();
    const std::string hers =
        *zephhelper::killSwitchRuleText({"198.51.100.77", 1194, "udp", "vtun0"});
    ASSERT_EQ(owner.request({"enableFirewall", hers}), Json::array({0}));
    ASSERT_THAT(loadedTable(), HasSubstr("ip daddr 198.51.100.77 udp dport 1194"));
    const auto whileHers = ask();
    for (std::size_t i = 0; i < none.size(); ++i) {
        const std::string question = questions[i][0] + " " + questions[i][1];
        EXPECT_EQ(whileHers[i].logs, none[i].logs) << question;
        EXPECT_EQ(whileHers[i].reply, none[i].reply) << question;
        ASSERT_TRUE(none[i].reply) << question;
        // An owner other than oneself is refused; the rest find nothing.
        EXPECT_EQ(*none[i].reply, Json::array({i < 2 ? -1 : 1})) << question;
    }
    // That any kill switch is loaded stays known to every member.
    EXPECT_EQ(other.request({"isAnyFirewallEnabled"}), Json::array({0}));

    // Its owner is told of it, and so is root; the rules never leave the daemon's trace.
    const std::pair<std::vector<std::string>, int> told[] = {
        {{"isAnyFirewallEnabled", alices}, 0},
        {{"isVPNFirewallEnabled", "198.51.100.77"}, 0},
        {{"isVPNFirewallEnabled", "10.99.0.9"}, 1},
    };
    for (const auto& [question, reply] : told) {
        const helpertest::Exchange own = owner.exchange(question);
        const helpertest::Exchange roots = RawClient(daemon->socket()).request(question);
        for (const auto* exchange : {&own, &roots}) {
            EXPECT_EQ(exchange->reply, Json::array({reply})) << question[1];
            for (const std::string& text : exchange->logs)
                EXPECT_THAT(text, testing::Not(HasSubstr("daddr"))) << question[1];
        }
    }
    EXPECT_THAT(daemon->output(), HasSubstr("ip daddr 198.51.100.77 udp dport 1194"));
}

TEST_P(HelperAuthorization, AMemberIsToldWhenWhoseKillSwitchIsLoadedCannotBeTold) {
    // nft fails: whether the table is loaded, and so whose it is, cannot be told.
    startDaemon(tools.nft);
    std::ofstream(dir / "nft-fails") << "";
    ProcessAsUser member(*alice, daemon->socket());
    const std::vector<std::string> requests[] = {{"enableFirewall", rulesFor("10.77.0.2")},
                                                 {"disableFirewall"}};
    for (const auto& request : requests) {
        const helpertest::Exchange exchange = member.exchange(request);
        EXPECT_EQ(exchange.reply, Json::array({-1})) << request.front();
        ASSERT_FALSE(exchange.logs.empty()) << request.front();
        EXPECT_EQ(exchange.logs.back(), request.front() +
                                            " refused: whether the kill switch is on, and whose "
                                            "it is, cannot be told: nft cannot list the tables");
    }
    EXPECT_FALSE(fs::exists(ownerFile()));
}

TEST_P(HelperAuthorization, OwnershipOutlivesTheDaemonButNotTheTable) {
    ASSERT_EQ(
        ProcessAsUser(*alice, daemon->socket()).request({"enableFirewall", rulesFor("10.77.0.2")}),
        Json::array({0}));
    keeper.reset();
    ASSERT_EQ(daemon->waitForExit(5s), 0); // idle exit
    startDaemon();
    ProcessAsUser second(*bob, daemon->socket());
    EXPECT_EQ(second.request({"disableFirewall"}), Json::array({-1}));
    EXPECT_TRUE(tableLoaded());

    // A loaded table whose owner is unknown (the daemon ended between loading and recording,
    // the record was lost): root's alone.
    fs::remove(ownerFile());
    const std::string alices = loadedTable();
    EXPECT_EQ(second.request({"enableFirewall", rulesFor("10.77.0.9")}), Json::array({-1}));
    EXPECT_EQ(ProcessAsUser(*alice, daemon->socket()).request({"disableFirewall"}),
              Json::array({-1}));
    EXPECT_EQ(loadedTable(), alices);
    EXPECT_FALSE(fs::exists(ownerFile()));
    EXPECT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.9")}), Json::array({0}));
    EXPECT_EQ(testsupport::readFile(ownerFile()), "0\n");

    // The table gone without the daemon (a reboot): the old record counts for nothing.
    ASSERT_TRUE(ns.run({NetworkNamespace::nft, "delete", "table", "inet", "velmora"}));
    EXPECT_EQ(
        ProcessAsUser(*alice, daemon->socket()).request({"enableFirewall", rulesFor("10.77.0.2")}),
        Json::array({0}));
    EXPECT_EQ(testsupport::readFile(ownerFile()), std::to_string(alice->uid()) + "\n");
}

TEST_P(HelperAuthorization, AnOwnerRecordedBeforeTheLoadOutlivesADaemonKilledRightAfterIt) {
    // nft, but a load of the kill switch's rules ends the daemon that ran it as soon as it is
    // done: the daemon never gets to confirm the owner.
    const fs::path killing = dir / "nft-then-kill";
    std::ofstream(killing) << "#!/bin/sh\n"
                              "input=$(cat)\n"
                              "printf '%s\\n' \"$input\" | "
                           << NetworkNamespace::nft
                           << " \"$@\"\n"
                              "status=$?\n"
                              "case \"$*$input\" in\n"
                              "\"-f -\"*include*) kill -9 $PPID ;;\n"
                              "esac\n"
                              "exit $status\n";
    fs::permissions(killing, fs::perms(0755));
    startDaemon(killing);
    ProcessAsUser owner(*alice, daemon->socket());
    EXPECT_FALSE(owner.request({"enableFirewall", rulesFor("10.77.0.2")}));
    ASSERT_TRUE(daemon->waitForExit(10s));
    EXPECT_TRUE(tableLoaded());
    EXPECT_EQ(testsupport::readFile(ownerFile()), std::to_string(alice->uid()) + " pending\n");

    // The next daemon knows whose it is: only its owner (or root) may switch it off.
    startDaemon();
    EXPECT_EQ(ProcessAsUser(*bob, daemon->socket()).request({"disableFirewall"}),
              Json::array({-1}));
    EXPECT_TRUE(tableLoaded());
    EXPECT_EQ(owner.request({"disableFirewall"}), Json::array({0}));
    EXPECT_FALSE(tableLoaded());
    EXPECT_FALSE(fs::exists(ownerFile()));
}

TEST_P(HelperAuthorization, RootsStatusTakesUnderTwoSecondsWhileAMemberPipelinesItsSwitch) {
    const fs::path rules = dir / "member-rules";
    std::ofstream(rules) << rulesFor("10.77.0.2");
    fs::permissions(rules, fs::perms(0644));
    const std::string socket = daemon->socket().string();
    const std::string client = forMembers(helpertest::testClientExecutable()).string();
    // 100 enable/disable pairs queued at once on the member's eight connections.
    auto member = std::async(std::launch::async, [&] {
        return helpertest::outputAsUser(
            *alice,
            [&] {
                const char* argv[] = {client.c_str(), "switch",      socket.c_str(), "8",
                                      "100",          rules.c_str(), nullptr};
                ::execv(argv[0], const_cast<char**>(argv));
            },
            120s);
    });
    // Root asks as `helperctl status` does, both questions on one connection, again and again
    // until the member has its answers.
    std::vector<std::chrono::milliseconds> rounds;
    while (member.wait_for(50ms) != std::future_status::ready) {
        const auto start = std::chrono::steady_clock::now();
        RawClient root(daemon->socket());
        root.sendRequest({"getVersion"}, 1);
        root.sendRequest({"isAnyFirewallEnabled"}, 2);
        const auto version = root.readUntilReply(10s);
        ASSERT_EQ(version.reply, Json::array({"1.0.0"})) << helpertest::describe(version);
        const auto status = root.readUntilReply(10s);
        ASSERT_TRUE(status.reply == Json::array({0}) || status.reply == Json::array({1}))
            << helpertest::describe(status);
        rounds.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start));
    }
    // Every request answered, each with its own change's result or that of the change that
    // took its place; the last one asked for the switch off.
    EXPECT_EQ(member.get(), "answered 200 of 200, 0 not 0\n");
    EXPECT_FALSE(tableLoaded());
    EXPECT_GT(daemon->outputCount("gives way to its later one"), 0u);
    EXPECT_GE(rounds.size(), 2u);
    // The bound is for the daemon's design, not the sanitizers' pace: under ThreadSanitizer and
    // a full machine a round takes up to about 2 s of its own.
    for (const auto round : rounds)
        EXPECT_LT(round, testsupport::scaledForSanitizer(2s));
}

TEST_P(HelperAuthorization, RootIsAnsweredWhileAMembersLookupWaitsOnASlowDirectory) {
    // In a sanitizer build the daemon carries the sanitizer's runtime, which wants to come first.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    startDaemon(NetworkNamespace::nft,
                {"LD_PRELOAD=" + helpertest::slowDirectoryShimLibrary().string(),
                 "VELMORA_SLOW_UID=" + std::to_string(alice->uid()), "VELMORA_SLOW_SECONDS=5",
                 std::string("ASAN_OPTIONS=") + (sanitizer ? std::string(sanitizer) + ":" : "") +
                     "verify_asan_link_order=0"});
    ProcessAsUser member(*alice, daemon->socket());
    const auto start = std::chrono::steady_clock::now();
    auto slow = std::async(std::launch::async, [&] { return member.request({"getVersion"}); });
    std::this_thread::sleep_for(300ms); // its connection is in, and its lookup under way
    // Root, and another member, while the first member's lookup takes its five seconds.
    EXPECT_EQ(asRoot({"isAnyFirewallEnabled"}), Json::array({1}));
    EXPECT_EQ(ProcessAsUser(*bob, daemon->socket()).request({"getVersion"}),
              Json::array({"1.0.0"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(slow.get(), Json::array({"1.0.0"}));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
}

TEST_P(HelperAuthorization, OnlyRootMayUnloadTheHelper) {
    EXPECT_EQ(ProcessAsUser(*alice, daemon->socket()).request({"unloadAndInstallHelper"}),
              Json::array({-1}));
    EXPECT_EQ(systemctlCalls(), "");
    EXPECT_EQ(asRoot({"unloadAndInstallHelper"}), Json::array({0}));
    EXPECT_THAT(systemctlCalls(), HasSubstr("disable --now"));
}

TEST_P(HelperAuthorization, AMemberMustStillUseASignedClient) {
    const fs::path unsigned_ = dir / "unsigned-client";
    fs::copy_file(helpertest::helperctlExecutable(), unsigned_);
    fs::permissions(unsigned_, fs::perms(0755));
    const fs::path socket = daemon->socket();
    const auto run = [&](const fs::path& client) {
        return helpertest::outputAsUser(*alice, [&] {
            const std::string program = client.string();
            const char* argv[] = {program.c_str(), "--socket", socket.c_str(), "version", nullptr};
            ::execv(argv[0], const_cast<char**>(argv));
        });
    };
    EXPECT_EQ(run(forMembers(helpertest::helperctlExecutable())), "1.0.0\n");
    EXPECT_EQ(run(unsigned_), "");
    EXPECT_THAT(daemon->output(), HasSubstr("no signature at " + unsigned_.string() + ".sig"));
}

TEST_P(HelperAuthorization, ANonMembersConnectionHandedToASignedClientChangesNothing) {
    ASSERT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    const std::string before = loadedTable();
    const std::string socket = daemon->socket().string();
    const std::string helperctl = forMembers(helpertest::helperctlExecutable()).string();

    // Connect, fork a child that keeps the connection, and turn the connecting process into
    // the signed client while the child speaks on the connection.
    const std::string result = helpertest::outputAsUser(*mallory, [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            ::_exit(1);
        if (::fork() == 0) {
            // By now the connecting process runs the signed client.
            ::usleep(300000);
            const std::string frame =
                platform::ipc::encodeFrame(R"({"arguments": ["disableFirewall"]})");
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            char byte;
            const ssize_t n = ::recv(fd, &byte, 1, 0);
            const bool closed = n == 0 || (n < 0 && errno == ECONNRESET);
            helpertest::writeOutput(closed ? "closed\n" : n > 0 ? "answered\n" : "no answer\n");
            ::_exit(0);
        }
        const char* argv[] = {helperctl.c_str(), "--socket", "/nonexistent", "version", nullptr};
        ::execv(argv[0], const_cast<char**>(argv));
    });
    EXPECT_EQ(result, "closed\n");
    EXPECT_EQ(loadedTable(), before);
}

TEST_P(HelperAuthorization, CodePreloadedIntoTheSignedClientByANonMemberChangesNothing) {
    ASSERT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    const std::string before = loadedTable();
    const std::string socket = daemon->socket().string();
    const std::string helperctl = forMembers(helpertest::helperctlExecutable()).string();
    const std::string preload =
        "LD_PRELOAD=" + forMembers(helpertest::preloadShimLibrary()).string();
    const std::string shimSocket = "VELMORA_SHIM_SOCKET=" + socket;
    // In a sanitizer build the client carries the sanitizer's runtime, which wants to come first.
    const std::string sanitizer = "ASAN_OPTIONS=verify_asan_link_order=0";

    const std::string result = helpertest::outputAsUser(*mallory, [&] {
        const char* argv[] = {helperctl.c_str(), "--socket", socket.c_str(), "version", nullptr};
        const char* envp[] = {preload.c_str(), shimSocket.c_str(), sanitizer.c_str(), nullptr};
        ::execve(argv[0], const_cast<char**>(argv), const_cast<char**>(envp));
    });
    EXPECT_EQ(result, "shim: closed\n");
    EXPECT_EQ(loadedTable(), before);
    EXPECT_EQ(testsupport::readFile(ownerFile()), "0\n");
}

TEST_P(HelperAuthorization, AnEnableWhoseOwnerCannotBeRecordedLeavesNoTableBehind) {
    // A folder where the record goes: it cannot be written.
    fs::create_directories(ownerFile() / "in-the-way");
    ProcessAsUser member(*alice, daemon->socket());
    EXPECT_EQ(member.request({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({-1}));
    EXPECT_FALSE(tableLoaded());
    // Root's too: a table nobody is known to own is not left for a member to meet.
    EXPECT_EQ(asRoot({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({-1}));
    EXPECT_FALSE(tableLoaded());

    // Once the record can be written again, all is as before.
    fs::remove_all(ownerFile());
    EXPECT_EQ(member.request({"enableFirewall", rulesFor("10.77.0.2")}), Json::array({0}));
    EXPECT_TRUE(tableLoaded());
    EXPECT_EQ(testsupport::readFile(ownerFile()), std::to_string(alice->uid()) + "\n");
}

TEST_P(HelperAuthorization, RootIsAnsweredWhileAMembersClientWouldHoldTheDaemon) {
    namespace codesign = platform::codesign;
    const fs::path client = helpertest::helperctlExecutable();
    // Copies of the signed client that any user may run: one whose signature file is a named pipe
    // that nobody writes to, and one, signed, that is larger than any client (sparse: no room on
    // disk, but long to read and hash).
    const fs::path piped = dir / "piped-client";
    fs::copy_file(client, piped);
    ASSERT_EQ(::mkfifo(codesign::signatureFileFor(piped).c_str(), 0644), 0);
    const fs::path huge = dir / "huge-client";
    fs::copy_file(client, huge);
    fs::copy_file(codesign::signatureFileFor(client), codesign::signatureFileFor(huge));
    fs::resize_file(huge, std::uintmax_t(20) << 30);

    const std::string socket = daemon->socket().string();
    const std::pair<fs::path, std::string> cases[] = {
        {piped, "the signature at " + piped.string() + ".sig is not a regular file"},
        {huge, "the executable is larger than " +
                   std::to_string(CodesignCheck::maxExecutableSize >> 20) + " MiB"},
    };
    for (const auto& [program, reason] : cases) {
        auto member = std::async(std::launch::async, [&, program = program] {
            return helpertest::outputAsUser(*alice, [&] {
                const std::string name = program.string();
                const char* argv[] = {name.c_str(), "--socket", socket.c_str(), "version", nullptr};
                ::execv(argv[0], const_cast<char**>(argv));
            });
        });
        // The member's client is refused without the daemon waiting for a writer or reading the
        // executable...
        for (int i = 0; i < 2000 && daemon->outputCount(reason) == 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(daemon->outputCount(reason), 1u) << program;
        // ... and root's status is answered while the pipe has still never had a writer.
        EXPECT_EQ(asRoot({"isAnyFirewallEnabled"}), Json::array({1})) << program;
        EXPECT_EQ(member.get(), "") << program;
    }
    // Nor does the daemon keep the pipe open: there is no reader for a writer to meet.
    const platform::UniqueFd writer(
        ::open(codesign::signatureFileFor(piped).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_FALSE(writer);
    EXPECT_EQ(errno, ENXIO);
}

INSTANTIATE_TEST_SUITE_P(PeerIdentification, HelperAuthorization, helpertest::bothPeerPaths(),
                         helpertest::peerPathName);
