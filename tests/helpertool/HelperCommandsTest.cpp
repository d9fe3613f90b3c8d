#include "helpertool/HelperInfo.h"
#include "tests/helpertool/support/HelperDaemonTest.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using helpertest::Exchange;
using helpertest::RawClient;
using platform::json::Json;
using testing::ElementsAre;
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
};

const std::string killSwitchTable =
    "table inet velmora {\n"
    "    chain output {\n"
    "        type filter hook output priority filter; policy drop;\n"
    "        ip daddr 10.0.0.1 udp dport 1194 accept\n"
    "    }\n"
    "}\n";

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
    EXPECT_EQ(toolFile("nft-calls"), "-c -f -\n-f -\n");
    EXPECT_EQ(toolFile("nft-input"), "table inet velmora\ndelete table inet velmora\ninclude \"" +
                                         ruleFile().string() + "\"\n");
    EXPECT_EQ(toolFile("table"), killSwitchTable);
}

TEST_F(HelperCommands, RuleTextThatNftRejectsIsWrittenButNotLoaded) {
    const std::string text = "table inet velmora {\n# REJECTED-BY-NFT\n}\n";
    const Exchange exchange = client.request({"enableFirewall", text});
    EXPECT_EQ(exchange.reply, Json::array({1}));
    EXPECT_EQ(testsupport::readFile(ruleFile()), text);
    EXPECT_EQ(toolFile("nft-calls"), "-c -f -\n");
}

TEST_F(HelperCommands, RuleTextReachingBeyondItsTableIsRefusedBeforeAnythingRuns) {
    for (const std::string text : {"flush ruleset", "table ip filter {\n}\n",
                                   "table inet velmora {\n}\ndelete table ip filter\n"}) {
        const Exchange exchange = client.request({"enableFirewall", text});
        EXPECT_THAT(exchange.logs,
                    ElementsAre("connectWithPaths - - - enableFirewall", "enableFirewall"));
        EXPECT_EQ(exchange.reply, Json::array({-1})) << text;
    }
    EXPECT_FALSE(fs::exists(ruleFile()));
    EXPECT_EQ(toolFile("nft-calls"), "");
}

TEST_F(HelperCommands, DisableFirewallDeletesOnlyItsTableAndAnswersNftsStatus) {
    writeToolFile("table", killSwitchTable);
    const Exchange exchange = client.request({"disableFirewall"});
    EXPECT_THAT(exchange.logs, ElementsAre("connectWithPaths - - - disableFirewall"));
    EXPECT_EQ(exchange.reply, Json::array({0}));
    EXPECT_EQ(toolFile("nft-input"), "table inet velmora\ndelete table inet velmora\n");
    EXPECT_FALSE(fs::exists(dir / "table"));

    writeToolFile("nft-fails", "");
    EXPECT_EQ(client.request({"disableFirewall"}).reply, Json::array({1}));
}

TEST_F(HelperCommands, IsAnyFirewallEnabledAnswersFromTheTablesPresence) {
    Exchange off = client.request({"isAnyFirewallEnabled"});
    EXPECT_THAT(off.logs, ElementsAre("connectWithPaths - - - isAnyFirewallEnabled",
                                      "anyFirewallEnabled", "Any enabled result: 1\n"));
    EXPECT_EQ(off.reply, Json::array({1}));

    writeToolFile("other-tables", "table ip filter\ntable inet velmora2\n");
    EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({1}));

    writeToolFile("table", killSwitchTable);
    Exchange on = client.request({"isAnyFirewallEnabled"});
    ASSERT_GE(on.logs.size(), 4u);
    EXPECT_EQ(on.logs[0], "connectWithPaths - - - isAnyFirewallEnabled");
    EXPECT_EQ(on.logs[1], "anyFirewallEnabled");
    std::string listing; // nft's output, in the chunks in which it arrived
    for (std::size_t i = 2; i + 1 < on.logs.size(); ++i)
        listing += on.logs[i];
    EXPECT_EQ(listing, "table ip filter\ntable inet velmora2\ntable inet velmora\n");
    EXPECT_EQ(on.logs.back(), "Any enabled result: 0\n");
    EXPECT_EQ(on.reply, Json::array({0}));

    writeToolFile("nft-fails", "");
    EXPECT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({2}));
}

TEST_F(HelperCommands, IsVPNFirewallEnabledLooksForTheTextInTheTablesListing) {
    Exchange off = client.request({"isVPNFirewallEnabled", "10.0.0.1"});
    EXPECT_THAT(off.logs, ElementsAre("connectWithPaths - - - isVPNFirewallEnabled",
                                      "firewallEnabled", "Enabled result: 1\n"));
    EXPECT_EQ(off.reply, Json::array({1}));
    EXPECT_EQ(toolFile("nft-calls"), "list tables\n"); // the listing did not run

    writeToolFile("table", killSwitchTable);
    Exchange present = client.request({"isVPNFirewallEnabled", "10.0.0.1"});
    EXPECT_THAT(present.logs, ElementsAre("connectWithPaths - - - isVPNFirewallEnabled",
                                          "firewallEnabled", "table inet velmora\n"));
    EXPECT_EQ(present.reply, Json::array({0}));

    Exchange absent = client.request({"isVPNFirewallEnabled", "10.9.9.9"});
    ASSERT_EQ(absent.logs.size(), 4u);
    EXPECT_EQ(absent.logs[3],
              "Enabled result: 0\n" + killSwitchTable + "Address present result: 1");
    EXPECT_EQ(absent.reply, Json::array({1}));

    // Fixed text, not an option or a regular expression; the empty text matches any line.
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", "-r"}).reply, Json::array({1}));
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", "10.0.0.."}).reply, Json::array({1}));
    EXPECT_EQ(client.request({"isVPNFirewallEnabled", ""}).reply, Json::array({0}));
}

TEST_F(HelperCommands, UnloadAndInstallHelperStopsAndDisablesTheUnits) {
    const Exchange exchange = client.request({"unloadAndInstallHelper"});
    EXPECT_EQ(exchange.reply, Json::array({0}));
    const std::string id = HelperInfo::CFBundleIdentifier;
    EXPECT_EQ(toolFile("systemctl-calls"), "disable --now " + id + ".socket " + id + ".service\n");
}

TEST_F(HelperCommands, MalformedRequestsAndUnknownWordsGetMinusOneAndTheDaemonGoesOn) {
    const std::string deep(100000, '[');
    const std::vector<std::string> payloads{"",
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
                                            "{\"arguments\": [\"getVersion\"], \"id\": \"seven\"}"};
    for (const auto& payload : payloads) {
        client.sendFrame(payload);
        const Exchange exchange = client.readUntilReply();
        EXPECT_EQ(exchange.reply, Json::array({-1})) << payload.substr(0, 60);
    }
    client.sendRequest({"noSuchCommand", "x"});
    const Exchange unknown = client.readUntilReply();
    EXPECT_THAT(unknown.logs, ElementsAre("connectWithPaths - - - noSuchCommand"));
    EXPECT_EQ(unknown.reply, Json::array({-1}));
    EXPECT_THAT(daemon.output(), testing::HasSubstr("Couldn't read file."));

    EXPECT_EQ(client.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    EXPECT_EQ(toolFile("nft-calls"), "");
}

TEST_F(HelperCommands, OversizedOrTruncatedFramesNeverBringTheDaemonDown) {
    client.sendBytes(std::string("\xff\xff\xff\xff", 4));
    const Exchange oversized = client.readUntilReply();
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
