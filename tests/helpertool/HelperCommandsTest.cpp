#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "helpertool/HelperInfo.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemonTest.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
using helpertest::Exchange;
using helpertest::RawClient;
using platform::json::Json;
using testing::Contains;
using testing::ElementsAre;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The daemon on a temporary socket, with nft and systemctl stand-ins that record their calls.
class HelperCommands : public helpertest::HelperDaemonTest {
protected:
    RawClient client{dir / "helper.sock"};

    void SetUp() override {
        HelperDaemonTest::SetUp();
        ASSERT_TRUE(client.connected());
    }

    fs::path ruleFile() const {
        return dir / "rules" / (std::string("com.iks.rules.") + HelperInfo::CFBundleIdentifier);
    }
    fs::path ownerFile() const { return fs::path(ruleFile()) += ".owner"; }

    // What the daemon asks nft before a change of the test's user: root may change any kill
    // switch, a member only its own or none, so it first lists the tables.
    static std::string ownerCheck() { return ::geteuid() == 0 ? "" : "list tables\n"; }
    static std::string uid() { return std::to_string(::geteuid()); }

    bool nftCalled(const std::string& arguments) const {
        return toolFile("nft-calls").find(arguments + "\n") != std::string::npos;
    }
};

const std::string killSwitchTable =
    *zephhelper::killSwitchRuleText({"10.0.0.1", 1194, "udp", "tun0"});

fs::perms permissionsOf(const fs::path& path) {
    return fs::status(path).permissions() & fs::perms::all;
}

} // namespace

TEST_F(HelperCommands, GetVersionAnswersTheShortVersionAfterTwoTexts) {
    client.sendRequest({"getVersion"}, 7);
    const Exchange exchange = client.readUntilReply();
    EXPECT_THAT(exchange.logs, ElementsAre("connectWithPaths - - - getVersion",
                                           "connectWithPaths - - - CFBundleShortVersionString "));
    EXPECT_EQ(exchange.reply, Json::array({"1.0.0"}));
    EXPECT_EQ(exchange.id, 7);
}

TEST_F(HelperCommands, EnableFirewallWritesTheRuleFileAndReplacesOnlyItsTableInOneLoad) {
    const Exchange exchange = client.request({"enableFirewall", killSwitchTable});
    EXPECT_THAT(exchange.logs, ElementsAre("connectWithPaths - - - enableFirewall",
                                           "enableFirewall", "- - - writeFirewallRules - - - "));
    EXPECT_EQ(exchange.reply, Json::array({0}));
    EXPECT_EQ(testsupport::readFile(ruleFile()), killSwitchTable);
    EXPECT_EQ(toolFile("nft-calls"), ownerCheck() + "-c -f -\n-f -\n");
    // The table and its chains stay; only their rules are replaced, all at once.
    EXPECT_EQ(toolFile("nft-input"), "table inet velmora\nflush table inet velmora\ninclude \"" +
                                         ruleFile().string() + "\"\n");
    EXPECT_EQ(toolFile("table"), killSwitchTable);

    // Who enabled it (the test's user) is recorded beside the rule file; both are the daemon's
    // alone.
    EXPECT_EQ(testsupport::readFile(ownerFile()), uid() + "\n");
    EXPECT_EQ(permissionsOf(ownerFile()), fs::perms(0600));
    EXPECT_EQ(permissionsOf(ruleFile()), fs::perms(0600));
    EXPECT_EQ(permissionsOf(dir / "rules"), fs::perms(0700));
}

TEST_F(HelperCommands, WhatIsWrittenAndLoadedIsTheTextRegeneratedFromItsValues) {
    // The same rules laid out otherwise: one statement after another on few lines.
    std::string compact;
    for (const char c : killSwitchTable)
        compact += c == '\n' ? std::string(" ; ") : std::string(1, c);
    const Exchange exchange = client.request({"enableFirewall", compact});
    EXPECT_EQ(exchange.reply, Json::array({0}));
    EXPECT_EQ(testsupport::readFile(ruleFile()), killSwitchTable);
    EXPECT_EQ(toolFile("table"), killSwitchTable);
}

TEST_F(HelperCommands, RulesThatNftRejectsAreWrittenButNotLoaded) {
    writeToolFile("nft-rejects", "");
    const Exchange exchange = client.request({"enableFirewall", killSwitchTable});
    EXPECT_THAT(exchange.logs,
                ElementsAre("connectWithPaths - - - enableFirewall", "enableFirewall",
                            "- - - writeFirewallRules - - - ",
                            "enableFirewall failed: nft ended with status 1 checking the rules"));
    EXPECT_EQ(exchange.reply, Json::array({1}));
    EXPECT_EQ(testsupport::readFile(ruleFile()), killSwitchTable);
    EXPECT_EQ(toolFile("nft-calls"), ownerCheck() + "-c -f -\n");
    EXPECT_FALSE(fs::exists(ownerFile()));
}

TEST_F(HelperCommands, RuleTextsOtherThanTheKillSwitchsOwnAreRefusedBeforeAnythingRuns) {
    const std::string natChain = "    chain nat {\n"
                                 "        type nat hook output priority -100; policy accept;\n"
                                 "        tcp dport 443 redirect to :4443\n"
                                 "    }\n}\n";
    std::string withNat = killSwitchTable;
    withNat.replace(withNat.rfind("}\n"), 2, natChain);
    const std::string texts[] = {"flush ruleset", "table ip filter {\n}\n",
                                 "table inet velmora {\n}\ndelete table ip filter\n", withNat};
    for (const std::string& text : texts) {
        const Exchange exchange = client.request({"enableFirewall", text});
        // The client hears why.
        EXPECT_THAT(exchange.logs,
                    ElementsAre("connectWithPaths - - - enableFirewall", "enableFirewall",
                                testing::StartsWith("enableFirewall refused: ")));
        EXPECT_EQ(exchange.reply, Json::array({-1})) << text;
    }
    EXPECT_FALSE(fs::exists(ruleFile()));
    EXPECT_EQ(toolFile("nft-calls"), "");
    EXPECT_THAT(daemon.output(), testing::HasSubstr("enableFirewall refused: not part of the kill "
                                                    "switch: \"chain nat {\""));
}

// nft's own status stays the reply of a change it failed; the one text before it says which of
// nft's steps failed, whoever asked.
TEST_F(HelperCommands, AChangeThatNftFailsIsAnsweredWithItsStatusAfterTheTextThatSaysSo) {
    const std::string enable = "enableFirewall failed: nft ended with status 1 ";
    const std::string disable = "disableFirewall failed: nft ended with status 1 ";
    // The file that makes nft fail, the request and the text before nft's status.
    const std::tuple<std::string, std::vector<std::string>, std::string> changes[] = {
        {"nft-load-fails", {"enableFirewall", killSwitchTable}, enable + "loading the rules"},
        {"nft-changes-fail", {"enableFirewall", killSwitchTable}, enable + "checking the rules"},
        {"nft-changes-fail", {"disableFirewall"}, disable + "deleting the table"},
    };
    for (const auto& [failing, request, told] : changes) {
        writeToolFile(failing, "");
        const Exchange exchange = client.request(request);
        EXPECT_EQ(exchange.reply, Json::array({1})) << told;
        ASSERT_FALSE(exchange.logs.empty()) << told;
        EXPECT_EQ(exchange.logs.back(), told);
        fs::remove(dir / failing);
    }
    EXPECT_FALSE(fs::exists(dir / "table"));
    EXPECT_FALSE(fs::exists(ownerFile()));
}

TEST_F(HelperCommands, DisableFirewallDeletesOnlyItsTableAndAnswersNftsStatus) {
    ASSERT_EQ(client.request({"enableFirewall", killSwitchTable}).reply, Json::array({0}));
    ASSERT_TRUE(fs::exists(ownerFile()));
    const Exchange exchange = client.request({"disableFirewall"});
    EXPECT_THAT(exchange.logs, ElementsAre("connectWithPaths - - - disableFirewall"));
    EXPECT_EQ(exchange.reply, Json::array({0}));
    EXPECT_EQ(toolFile("nft-input"), "table inet velmora\ndelete table inet velmora\n");
    EXPECT_FALSE(fs::exists(dir / "table"));
    EXPECT_FALSE(fs::exists(ownerFile()));

    writeToolFile("nft-changes-fail", "");
    EXPECT_EQ(client.request({"disableFirewall"}).reply, Json::array({1}));
}

TEST_F(HelperCommands, IsAnyFirewallEnabledAnswersFromTheTablesPresence) {
    // Another table whose name begins like the kill switch's does not count.
    writeToolFile("other-tables", "table ip filter\ntable inet velmora2\n");
    // nft's list of tables goes to the daemon's trace, not to the client.
    Exchange off = client.request({"isAnyFirewallEnabled"});
    EXPECT_THAT(off.logs, ElementsAre("connectWithPaths - - - isAnyFirewallEnabled",
                                      "anyFirewallEnabled", "Any enabled result: 1\n"));
    EXPECT_EQ(off.reply, Json::array({1}));

    ASSERT_EQ(client.request({"enableFirewall", killSwitchTable}).reply, Json::array({0}));
    Exchange on = client.request({"isAnyFirewallEnabled"});
    EXPECT_THAT(on.logs, ElementsAre("connectWithPaths - - - isAnyFirewallEnabled",
                                     "anyFirewallEnabled", "Any enabled result: 0\n"));
    EXPECT_EQ(on.reply, Json::array({0}));
    EXPECT_THAT(daemon.output(),
                testing::HasSubstr("table ip filter\ntable inet velmora2\ntable inet velmora\n"));
    // Asked for one user's: only the owner's kill switch counts; a parameter that names no user
    // is refused, and so is another user's but by root.
    EXPECT_EQ(client.request({"isAnyFirewallEnabled", uid()}).reply, Json::array({0}));
    const Exchange another =
        client.request({"isAnyFirewallEnabled", std::to_string(::geteuid() + 1)});
    EXPECT_EQ(another.reply, Json::array({::geteuid() == 0 ? 1 : -1}));
    const Exchange named = client.request({"isAnyFirewallEnabled", "007"});
    EXPECT_EQ(named.reply, Json::array({-1}));
    EXPECT_THAT(named.logs,
                Contains("isAnyFirewallEnabled refused: its parameter is not a user's id"));

    // A failure to tell is answered as such, and never kept.
    writeToolFile("nft-fails", "");
    EXPECT_EQ(client.request({"disableFirewall"}).reply, Json::array({1}));
    EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({2}));
    EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({2}));
}

TEST_F(HelperCommands, IsVPNFirewallEnabledLooksForTheTextInTheTablesListing) {
    Exchange off = client.request({"isVPNFirewallEnabled", "10.0.0.1"});
    EXPECT_THAT(off.logs, ElementsAre("connectWithPaths - - - isVPNFirewallEnabled",
                                      "firewallEnabled", "Enabled result: 1\n"));
    EXPECT_EQ(off.reply, Json::array({1}));
    EXPECT_EQ(toolFile("nft-calls"), "list tables\n"); // the listing did not run

    ASSERT_EQ(client.request({"enableFirewall", killSwitchTable}).reply, Json::array({0}));
    Exchange present = client.request({"isVPNFirewallEnabled", "10.0.0.1"});
    EXPECT_THAT(present.logs,
                ElementsAre("connectWithPaths - - - isVPNFirewallEnabled", "firewallEnabled"));
    EXPECT_EQ(present.reply, Json::array({0}));

    // The statuses without the listings between them, which go to the daemon's trace.
    Exchange absent = client.request({"isVPNFirewallEnabled", "10.9.9.9"});
    EXPECT_THAT(absent.logs,
                ElementsAre("connectWithPaths - - - isVPNFirewallEnabled", "firewallEnabled",
                            "Enabled result: 0\nAddress present result: 1"));
    EXPECT_EQ(absent.reply, Json::array({1}));
    EXPECT_THAT(daemon.output(), testing::HasSubstr("ip daddr 10.0.0.1 udp dport 1194"));

    // Fixed text, not an option or a regular expression; the empty text matches any line.
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", "-F"}).reply, Json::array({1}));
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", "10.0.0.."}).reply, Json::array({1}));
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", ""}).reply, Json::array({0}));
}

// Whose kill switch is loaded is read from the record beside the rule file, here made another
// user's. A member learns nothing of it from either question; root is told as before.
TEST_F(HelperCommands, AnotherUsersKillSwitchIsNoneToAMemberAndAsItIsToRoot) {
    const std::string other = std::to_string(::geteuid() + 1);
    const std::vector<std::string> questions[] = {
        {"isAnyFirewallEnabled", uid()},      {"isAnyFirewallEnabled", other},
        {"isVPNFirewallEnabled", "10.0.0.1"}, {"isVPNFirewallEnabled", "10.9.9.9"},
        {"isVPNFirewallEnabled", ""},
    };
    const auto ask = [&] {
        std::vector<Exchange> exchanges;
        for (const auto& question : questions)
            exchanges.push_back(client.request(question));
        return exchanges;
    };
    const std::vector<Exchange> none = ask();
    ASSERT_EQ(client.request({"enableFirewall", killSwitchTable}).reply, Json::array({0}));
    std::ofstream(ownerFile()) << other << "\n";
    const std::vector<Exchange> others = ask();
    if (::geteuid() != 0) {
        for (std::size_t i = 0; i < none.size(); ++i) {
            EXPECT_EQ(others[i].logs, none[i].logs) << questions[i][1];
            EXPECT_EQ(others[i].reply, none[i].reply) << questions[i][1];
        }
        return;
    }
    const int told[] = {1, 0, 0, 1, 0};
    for (std::size_t i = 0; i < others.size(); ++i)
        EXPECT_EQ(others[i].reply, Json::array({told[i]})) << questions[i][1];
}

TEST_F(HelperCommands, RepeatedStatusRequestsAreAnsweredFromWhatTheDaemonKnows) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "following nftables' announcements needs root";
    // In a namespace of its own, where no other program changes the ruleset meanwhile.
    const helpertest::NetworkNamespace ns("state");
    ASSERT_TRUE(ns.ok());
    helpertest::HelperDaemon quiet(helpertest::HelperDaemon::Options{
        dir / "state.sock", dir / "rules", tools.nft, tools.systemctl, ns.inside({}), {}, 0, 1});
    ASSERT_TRUE(quiet.listening()) << quiet.errors();
    RawClient client(quiet.socket());
    const auto calls = [&](const std::string& line) {
        std::istringstream in(toolFile("nft-calls"));
        int count = 0;
        for (std::string each; std::getline(in, each);)
            count += each == line;
        return count;
    };
    // A thousand status requests queued at once: all answered, nft asked once for each kind.
    for (int i = 0; i < 500; ++i) {
        client.sendRequest({"isAnyFirewallEnabled"}, 2 * i);
        client.sendRequest({"isVPNFirewallEnabled", "10.0.0.1"}, 2 * i + 1);
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(client.readUntilReply().reply, Json::array({1})) << i;
    EXPECT_EQ(toolFile("nft-calls"), "list tables\n");

    // The daemon's own changes are seen at once, in both directions.
    ASSERT_EQ(client.request({"enableFirewall", killSwitchTable}).reply, Json::array({0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({0}));
        EXPECT_EQ(client.request({"isVPNFirewallEnabled", "10.0.0.1"}).reply, Json::array({0}));
        EXPECT_EQ(client.request({"isVPNFirewallEnabled", "10.9.9.9"}).reply, Json::array({1}));
    }
    EXPECT_EQ(calls("list tables"), 2);
    EXPECT_EQ(calls("list table inet velmora"), 1);
    ASSERT_EQ(client.request({"disableFirewall"}).reply, Json::array({0}));
    EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({1}));
    EXPECT_EQ(calls("list tables"), 3);
}

TEST_F(HelperCommands, APipeliningClientDelaysAnotherByAFewAnswersAtMost) {
    // Two hundred requests that each run nft, queued at once.
    std::string queued;
    for (int i = 0; i < 200; ++i)
        queued += platform::ipc::encodeFrame(R"({"arguments": ["disableFirewall"]})");
    client.sendBytes(queued);
    ASSERT_TRUE(eventually([&] { return !toolFile("nft-calls").empty(); }));

    RawClient other(dir / "helper.sock");
    EXPECT_EQ(other.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    std::istringstream in(toolFile("nft-calls"));
    int ran = 0;
    for (std::string line; std::getline(in, line);)
        ran += line == "-f -";
    // Answered after a few turns of the pipelining client, not after its two hundred.
    EXPECT_LT(ran, 40);

    // The pipelining client's answers come in order meanwhile.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(client.readUntilReply().reply, Json::array({0})) << i;
}

TEST_F(HelperCommands, StatusIsAnsweredWhileAChangeRunsAndTheChangesClientWaitsWithoutLimit) {
    writeToolFile("nft-delay", "3"); // for each of the check and the load
    client.sendRequest({"enableFirewall", killSwitchTable}, 1);
    ASSERT_TRUE(eventually([&] { return nftCalled("-c -f -"); }));

    // Answered behind the change, they would wait at least for its load, which takes 3 s.
    const auto whileItRuns = 2500ms;
    RawClient other(dir / "helper.sock");
    const auto start = Clock::now();
    other.sendRequest({"getVersion"}, 2);
    other.sendRequest({"isAnyFirewallEnabled"}, 3);
    EXPECT_EQ(other.readUntilReply(whileItRuns).reply, Json::array({"1.0.0"}));
    EXPECT_EQ(other.readUntilReply(whileItRuns).reply, Json::array({1}));
    EXPECT_LT(Clock::now() - start, whileItRuns);

    // The enabling client waits longer than a frame may take, and is answered all the same.
    const Exchange enabled = client.readUntilReply(20s);
    EXPECT_FALSE(enabled.closed);
    EXPECT_EQ(enabled.id, 1);
    EXPECT_EQ(enabled.reply, Json::array({0}));
    EXPECT_EQ(RawClient(dir / "helper.sock").request({"isAnyFirewallEnabled"}).reply,
              Json::array({0}));
}

TEST_F(HelperCommands, AWaitingChangeGivesWayToTheSameUsersLaterOneAndIsToldSo) {
    writeToolFile("nft-hold", "");
    client.sendRequest({"enableFirewall", killSwitchTable});
    ASSERT_TRUE(eventually([&] { return nftCalled("-c -f -"); }));

    // While the first runs, three more of the same user, each on a connection of its own
    // and each taking the place of the one waiting before it: a disable, helperctl's enable and
    // a disable. Only the last runs.
    RawClient first(dir / "helper.sock");
    first.sendRequest({"disableFirewall"});
    // Its first text comes once it is queued.
    for (int i = 0; i < 300 && first.readUntilReply(100ms).logs.empty(); ++i) {
    }
    auto helperctl = std::async(std::launch::async, [&] {
        return platform::runProcess({helpertest::helperctlExecutable().string(), "--socket",
                                     daemon.socket().string(), "enable", "--server", "10.0.0.2"});
    });
    const auto givenWay = [&](std::size_t count) {
        const std::string trace =
            "@Helper a waiting change of uid " + uid() + " gives way to its later one";
        for (int i = 0; i < 3000 && daemon.outputCount(trace) < count; ++i)
            std::this_thread::sleep_for(10ms);
        return daemon.outputCount(trace);
    };
    EXPECT_EQ(givenWay(1), 1u);
    RawClient last(dir / "helper.sock");
    last.sendRequest({"disableFirewall"});
    EXPECT_EQ(givenWay(2), 2u);
    fs::remove(dir / "nft-hold");

    EXPECT_EQ(client.readUntilReply().reply, Json::array({0}));
    // Each replaced request gets the answer of the change made, and hears that it was replaced.
    const Exchange answered = first.readUntilReply();
    EXPECT_THAT(answered.logs, ElementsAre("disableFirewall replaced by a later request"));
    EXPECT_EQ(answered.reply, Json::array({0}));
    const auto enabled = helperctl.get();
    EXPECT_EQ(enabled.exitStatus, 1);
    EXPECT_EQ(enabled.standardOutput, "enabling the kill switch failed\n");
    EXPECT_EQ(enabled.standardError, "enableFirewall replaced by a later request\n");
    const Exchange replacing = last.readUntilReply();
    EXPECT_THAT(replacing.logs, ElementsAre("connectWithPaths - - - disableFirewall"));
    EXPECT_EQ(replacing.reply, Json::array({0}));

    // The first's load, then the delete.
    EXPECT_EQ(toolFile("nft-calls"), ownerCheck() + "-c -f -\n-f -\n" + ownerCheck() + "-f -\n");
    EXPECT_EQ(toolFile("nft-input"), "table inet velmora\ndelete table inet velmora\n");
    EXPECT_FALSE(fs::exists(dir / "table"));
    EXPECT_EQ(testsupport::readFile(ruleFile()), killSwitchTable);
}

// A -1 from a change the daemon could not make says what failed, so that a client does not take
// it for the bare -1 of a helper that predates its form.
TEST_F(HelperCommands, AWriteThatFailsIsToldAsThatFailure) {
    const std::pair<fs::path, std::string> blocked[] = {
        {ruleFile(), "enableFirewall failed: cannot write " + ruleFile().string()},
        {ownerFile(), "enableFirewall failed: the kill switch's owner cannot be recorded: cannot "
                      "write " +
                          ownerFile().string()},
    };
    for (const auto& [file, told] : blocked) {
        fs::create_directories(file / "in-the-way");
        const Exchange exchange = client.request({"enableFirewall", killSwitchTable});
        ASSERT_FALSE(exchange.logs.empty());
        EXPECT_THAT(exchange.logs.back(), testing::StartsWith(told));
        EXPECT_EQ(exchange.reply, Json::array({-1}));
        EXPECT_FALSE(fs::exists(dir / "table"));
        fs::remove_all(file);
    }
}

TEST_F(HelperCommands, UnloadAndInstallHelperStopsAndDisablesTheUnits) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may unload the helper";
    const Exchange exchange = client.request({"unloadAndInstallHelper"});
    EXPECT_EQ(exchange.reply, Json::array({0}));
    const std::string id = HelperInfo::CFBundleIdentifier;
    EXPECT_EQ(toolFile("systemctl-calls"), "disable --now " + id + ".socket " + id + ".service\n");
}

TEST_F(HelperCommands, MalformedRequestsAndUnknownWordsGetMinusOneAndTheDaemonGoesOn) {
    const std::string deep(100000, '[');
    const std::vector<std::string> payloads{
        "",
        "not json",
        "\xff\xfe",
        deep,
        "[]",
        "{}",
        "{\"arguments\": []}",
        "{\"arguments\": \"getVersion\"}",
        "{\"arguments\": [1]}",
        "{\"arguments\": [\"getVersion\", 2]}",
        "{\"arguments\": [\"enableFirewall\"]}",
        "{\"arguments\": [\"isVPNFirewallEnabled\"]}",
        "{\"arguments\": [\"GETVERSION\"]}",
        "{\"arguments\": [\"getVersion\"], \"id\": \"seven\"}",
        // Which of two values was meant is unknowable.
        "{\"arguments\": [\"getVersion\"], \"arguments\": [\"disableFirewall\"]}",
        "{\"arguments\": [\"disableFirewall\"], \"id\": 1, \"x\": {\"a\": 1, \"a\": 2}}",
    };
    // Each -1 after the text that says why.
    for (const auto& payload : payloads) {
        client.sendFrame(payload);
        const Exchange exchange = client.readUntilReply();
        EXPECT_EQ(exchange.reply, Json::array({-1})) << payload.substr(0, 60);
        ASSERT_FALSE(exchange.logs.empty()) << payload.substr(0, 60);
        EXPECT_THAT(exchange.logs.back(), testing::HasSubstr(" refused: "))
            << payload.substr(0, 60);
    }
    client.sendRequest({"enableFirewall"});
    EXPECT_EQ(client.readUntilReply().logs.back(),
              "enableFirewall refused: its parameter is missing");
    client.sendRequest({"noSuchCommand", "x"});
    const Exchange unknown = client.readUntilReply();
    EXPECT_THAT(unknown.logs, ElementsAre("connectWithPaths - - - noSuchCommand",
                                          "noSuchCommand refused: not a command of the helper"));
    EXPECT_EQ(unknown.reply, Json::array({-1}));
    EXPECT_THAT(daemon.output(), testing::HasSubstr("Couldn't read file."));

    EXPECT_EQ(client.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    EXPECT_EQ(toolFile("nft-calls"), "");
}

TEST_F(HelperCommands, OversizedOrTruncatedFramesNeverBringTheDaemonDown) {
    client.sendBytes(std::string("\xff\xff\xff\xff", 4));
    const Exchange oversized = client.readUntilReply();
    EXPECT_THAT(oversized.logs, ElementsAre("request refused: larger than a request may be"));
    EXPECT_EQ(oversized.reply, Json::array({-1}));
    EXPECT_TRUE(client.closedWithin(5s));

    RawClient truncated(dir / "helper.sock");
    truncated.sendBytes(std::string("\0\0\0\x64{\"argu", 10));
    truncated.close();

    RawClient next(dir / "helper.sock");
    EXPECT_EQ(next.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    EXPECT_TRUE(daemon.running());
}

TEST_F(HelperCommands, PipelinedRequestsAreAnsweredInOrderOnTheirConnection) {
    client.sendRequest({"getVersion"}, 1);
    client.sendRequest({"isAnyFirewallEnabled"}, 2);
    const Exchange first = client.readUntilReply();
    const Exchange second = client.readUntilReply();
    EXPECT_EQ(first.id, 1);
    EXPECT_EQ(first.reply, Json::array({"1.0.0"}));
    EXPECT_EQ(second.id, 2);
    EXPECT_EQ(second.reply, Json::array({1}));
}

TEST_F(HelperCommands, TextsGoOnlyToTheClientThatSentTheCommand) {
    RawClient other(dir / "helper.sock");
    ASSERT_EQ(other.request({"getVersion"}).reply, Json::array({"1.0.0"}));

    // `client` was accepted first, `other` last; the texts still go to the sender.
    const Exchange exchange = client.request({"getVersion"});
    EXPECT_EQ(exchange.logs.size(), 2u);
    const Exchange overheard = other.readUntilReply(300ms);
    EXPECT_TRUE(overheard.logs.empty());
    EXPECT_FALSE(overheard.reply);
}
