// What a client's questions make the daemon write to its trace: each of nft's listings once per
// change of the ruleset, its refusals in one line per interval that counts them per user, and of
// its connections and replaced changes the first of each interval in full and the rest in one
// line, however many it sends, however it puts them and on however many connections; the
// answers stay what they are to a single question.
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "platform/log/LogText.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/helpertool/support/NetworkNamespace.h"
#include "tests/helpertool/support/ProcessAsUser.h"
#include "tests/helpertool/support/ThrowawayAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using helpertest::Exchange;
using helpertest::HelperDaemon;
using helpertest::NetworkNamespace;
using helpertest::RawClient;
using platform::json::Json;
using namespace std::chrono_literals;

namespace {

// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.find(part) != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}
std::size_t linesHolding(const std::string& text, const std::string& part) {
    return linesWith(text, part).size();
}

// The lines of `text` from `from` on, without those of the checks of accepted connections
// (written once per connection).
std::vector<std::string> linesAfter(const std::string& text, std::size_t from) {
    std::istringstream in(text.substr(from));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("@CODESIGN") && !line.starts_with("@Helper listener") &&
            !line.starts_with("@Helper self.isValid"))
            lines.push_back(line);
    }
    return lines;
}

// The test client (`client`, or the build's) sending `count` requests on `connections`
// connections, taking `questions` in turn.
std::vector<std::string> askArguments(const fs::path& socket, int connections, long count,
                                      const std::vector<std::vector<std::string>>& questions,
                                      const fs::path& client = helpertest::testClientExecutable()) {
    std::vector<std::string> argv = {client.string(), "ask", socket.string(),
                                     std::to_string(connections), std::to_string(count)};
    for (const auto& question : questions) {
        if (&question != &questions.front())
            argv.push_back("--");
        argv.insert(argv.end(), question.begin(), question.end());
    }
    return argv;
}

// What the test client printed: how many requests got each distinct answer, and under
// "unanswered" how many got none.
std::map<std::string, long> tally(const std::string& output) {
    std::map<std::string, long> answers;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (line.starts_with("unanswered "))
            answers["unanswered"] = std::stol(line.substr(space + 1));
        else
            answers[line.substr(space + 1)] = std::stol(line.substr(0, space));
    }
    return answers;
}

std::size_t lineCount(const std::string& text) {
    std::size_t count = 0;
    for (const char c : text)
        count += c == '\n';
    return count + (!text.empty() && text.back() != '\n');
}

// A daemon over the nft stand-in that summarises refusals over an hour, so that everything a
// row does falls in one interval.
class HelperTrace : public testing::Test {
protected:
    void TearDown() override {
        if (HasFailure())
            std::cerr << "daemon output:\n" << daemon.output() << daemon.errors();
    }

    testsupport::TempDir dir{"helper-trace"};
    helpertest::FakeTools tools{dir.path()};
    HelperDaemon daemon{HelperDaemon::Options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 3600, 1}};
};

} // namespace

TEST_F(HelperTrace, ManyQuestionsWriteEachListingOnceAndTheRefusalsOneLineAnInterval) {
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    std::ofstream(dir / "other-tables") << "table ip filter\n";
    const std::string rules = *zephhelper::killSwitchRuleText({"10.0.0.1", 1194, "udp", "tun0"});
    // Four connections, each asked once, so their checks are traced before the questions.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(daemon.socket()));
        ASSERT_EQ(clients.back()->request({"getVersion"}).reply, Json::array({"1.0.0"}));
    }
    ASSERT_EQ(clients[0]->request({"enableFirewall", rules}).reply, Json::array({0}));

    // The status questions, put in several ways (one whose listing is traced and one that finds
    // its text), and refused requests: bytes that are no request, rules that are not the kill
    // switch's.
    const std::vector<std::vector<std::string>> questions = {
        {"isAnyFirewallEnabled"},
        {"isVPNFirewallEnabled", "10.9.9.9"},
        {"isVPNFirewallEnabled", "10.0.0.1"},
        {"enableFirewall", "flush ruleset"},
    };
    const std::size_t before = daemon.output().size();
    // Each question's answer as it is to a single one; then that answer to every question of a
    // flood of them, asked five rounds at a time on each connection.
    std::vector<Exchange> single;
    for (const auto& question : questions)
        single.push_back(clients[0]->request(question));
    clients[0]->sendFrame("not json");
    single.push_back(clients[0]->readUntilReply());
    ASSERT_EQ(single.back().reply, Json::array({-1}));
    const auto flood = [&](int count) {
        for (int batch = 0; batch < count; batch += 5) {
            for (auto& client : clients) {
                for (int round = 0; round < 5; ++round) {
                    for (const auto& question : questions)
                        client->sendRequest(question);
                    client->sendFrame("not json");
                }
            }
            for (auto& client : clients) {
                for (int round = 0; round < 5; ++round) {
                    for (const auto& expected : single) {
                        const Exchange answer = client->readUntilReply();
                        ASSERT_EQ(answer.reply, expected.reply) << helpertest::describe(answer);
                        ASSERT_EQ(answer.logs, expected.logs);
                    }
                }
            }
        }
    };
    // Each round asks nft five times where the daemon cannot follow nftables' announcements (not
    // root): a hundred rounds show the bound without a long row.
    constexpr int rounds = 25;
    flood(rounds);
    if (HasFatalFailure())
        return;

    // 505 requests, 202 of them refused: each listing once, and the first refusal.
    const std::string tableListing = testsupport::readFile(dir / "table");
    const std::string uid = std::to_string(::geteuid());
    std::string output = daemon.output();
    const auto written = linesAfter(output, before);
    EXPECT_EQ(written.size(), 2 + lineCount(tableListing) + 1) << testing::PrintToString(written);
    EXPECT_EQ(linesHolding(output, "table ip filter"), 1u);
    EXPECT_EQ(linesHolding(output, "ip daddr 10.0.0.1 udp dport 1194"), 1u);
    const std::string first = "@Helper refused 1 request; last: uid " + uid +
                              ": enableFirewall refused: not part of the kill switch: "
                              "\"flush ruleset\"";
    EXPECT_THAT(linesWith(output, "@Helper refused"), testing::ElementsAre(first));

    // A change of the ruleset: the kill switch's table listed anew, once, but not before the
    // interval ends (here, with the daemon), which has written its listing of that kind already;
    // the list of tables, the same as before, not again.
    ASSERT_EQ(clients[0]->request({"disableFirewall"}).reply, Json::array({0}));
    ASSERT_EQ(clients[0]
                  ->request({"enableFirewall",
                             *zephhelper::killSwitchRuleText({"10.0.0.2", 1194, "udp", "tun0"})})
                  .reply,
              Json::array({0}));
    single.clear();
    for (const auto& question : questions)
        single.push_back(clients[0]->request(question));
    clients[0]->sendFrame("not json");
    single.push_back(clients[0]->readUntilReply());
    constexpr int laterRounds = 5;
    flood(laterRounds);
    if (HasFatalFailure())
        return;
    output = daemon.output();
    EXPECT_EQ(linesHolding(output, "ip daddr 10.0.0.2 udp dport 1194"), 0u);
    EXPECT_EQ(linesHolding(output, "table ip filter"), 1u);

    // What nft says when it fails is written once too, for as long as it says the same (and,
    // being a list of tables, when the interval ends).
    std::ofstream(dir / "nft-fails") << "";
    // A change the daemon tries makes it ask nft again.
    ASSERT_EQ(clients[0]->request({"disableFirewall"}).reply, Json::array({1}));
    const std::size_t told = linesHolding(daemon.output(), "Error: fake failure");
    for (int i = 0; i < 20; ++i) {
        auto& client = *clients[std::size_t(i) % clients.size()];
        ASSERT_EQ(client.request({"isAnyFirewallEnabled"}).reply, Json::array({2}));
        ASSERT_EQ(client.request({"isVPNFirewallEnabled", "10.0.0.2"}).reply, Json::array({2}));
    }
    EXPECT_EQ(linesHolding(daemon.output(), "Error: fake failure"), told);

    // The rest of the interval's refusals and its last listings are told when the daemon ends.
    clients.clear();
    ASSERT_EQ(daemon.waitForExit(10s), 0);
    EXPECT_EQ(linesHolding(daemon.output(), "Error: fake failure"), told + 1);
    EXPECT_EQ(linesHolding(daemon.output(), "ip daddr 10.0.0.2 udp dport 1194"), 1u);
    // Two asked alone before each flood, two in each round, less the first; the last refused
    // on any connection is bytes that are no request.
    EXPECT_THAT(
        linesWith(daemon.output(), "@Helper refused"),
        testing::ElementsAre(first, "@Helper refused " +
                                        std::to_string(2 + 2 + 2 * 4 * (rounds + laterRounds) - 1) +
                                        " requests; last: uid " + uid + ": Couldn't read file."));
}

TEST_F(HelperTrace, AUsersConnectionsAndReplacedChangesCostItsFirstLinesAndOneLineAnInterval) {
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    const std::string uid = std::to_string(::geteuid());
    // A connection that stays and asks now and then, as the application's does; its check is
    // traced in full.
    std::optional<helpertest::DaemonKeepAlive> keeper(std::in_place, daemon.socket());
    for (int i = 0; i < 2000 && daemon.acceptedConnections() == 0; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(daemon.acceptedConnections(), 1u);
    const std::size_t before = daemon.output().size();

    // Connections that never ask, each closed when its time for a request has passed.
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 4; ++i)
        silent.push_back(std::make_unique<RawClient>(daemon.socket()));
    // A connect flood: one question on each of 300 connections, one after another.
    constexpr int flood = 300;
    for (int i = 0; i < flood; ++i) {
        const Exchange answer = RawClient(daemon.socket()).request({"getVersion"});
        ASSERT_EQ(answer.reply, Json::array({"1.0.0"}))
            << i << ": " << helpertest::describe(answer);
    }
    for (auto& client : silent)
        EXPECT_TRUE(client->closedWithin(10s));

    // Switching the kill switch on and off on seven connections at once (with the keeper's, as
    // many as a member may hold), each change taking a while: the waiting change gives way again
    // and again, and each replaced request hears so.
    std::ofstream(dir / "nft-delay") << "0.02";
    const std::string rules = *zephhelper::killSwitchRuleText({"10.0.0.1", 1194, "udp", "tun0"});
    const auto switched = platform::runProcess(
        askArguments(daemon.socket(), 7, 42, {{"enableFirewall", rules}, {"disableFirewall"}}));
    const auto answers = tally(switched.standardOutput);
    EXPECT_EQ(answers.at("unanswered"), 0) << switched.standardOutput;
    long replaced = 0;
    for (const auto& [answer, times] : answers) {
        if (answer == "unanswered")
            continue;
        const Json told = Json::parse(answer);
        EXPECT_EQ(told["reply"], Json::array({0})) << answer;
        replaced += answer.find("replaced by a later request") != std::string::npos ? times : 0;
    }
    EXPECT_GT(replaced, 0);

    keeper.reset();
    ASSERT_EQ(daemon.waitForExit(10s), 0);
    // Beyond the first of each kind, one line of each kind that counts the rest.
    const auto written = linesWith(daemon.output().substr(before), "");
    const std::string gaveWay =
        "@Helper a waiting change of uid " + uid + " gives way to its later one";
    std::vector<std::string> expected = {
        "@Helper closed a connection without a complete request in time", gaveWay,
        "@Helper accepted " + std::to_string(4 + flood + 7) + " more connections; uid " + uid +
            ": " + std::to_string(4 + flood + 7),
        "@Helper closed 3 more connections without a complete request in time; uid " + uid + ": 3"};
    if (replaced > 1)
        expected.push_back("@Helper let " + std::to_string(replaced - 1) +
                           " more waiting changes give way to later ones; uid " + uid + ": " +
                           std::to_string(replaced - 1));
    expected.push_back("@Helper Main Running");
    EXPECT_THAT(written, testing::UnorderedElementsAreArray(expected));
    // The checks of the connections after the first are not traced, but still counted.
    EXPECT_EQ(linesHolding(daemon.output(), "@CODESIGN secStaticCode forPID"), 1u);
    EXPECT_EQ(daemon.acceptedConnections(), std::size_t(1 + 4 + flood + 7));
}

namespace {

// Members of the helper's group, against nftables in a network namespace, as root.
class MemberTrace : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        ASSERT_TRUE(ns.ok()) << "network namespaces cannot be made here";
        fs::permissions(dir.path(), fs::perms(0755));
        group = std::make_unique<helpertest::ThrowawayGroup>();
        alice = std::make_unique<helpertest::ThrowawayUser>();
        bob = std::make_unique<helpertest::ThrowawayUser>();
        ASSERT_TRUE(group->add(*alice));
        ASSERT_TRUE(group->add(*bob));
        daemon = std::make_unique<HelperDaemon>(
            HelperDaemon::Options{dir / "helper.sock", dir / "rules", NetworkNamespace::nft,
                                  tools.systemctl, ns.inside({}), group->name(), 3600, 1});
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
        keeper.emplace(daemon->socket());
        client = helpertest::copyForOtherUsers(helpertest::testClientExecutable(), dir.path());
    }
    void TearDown() override {
        if (HasFailure() && daemon)
            std::cerr << "daemon output:\n" << daemon->output() << daemon->errors();
    }

    // What `user` hears to `count` requests on eight connections (see askArguments).
    std::map<std::string, long> askAs(const helpertest::ThrowawayUser& user, long count,
                                      const std::vector<std::vector<std::string>>& questions) {
        return tally(helpertest::programOutputAsUser(
            user, askArguments(daemon->socket(), 8, count, questions, client), 120s));
    }
    // What askAs tells when each of `count` questions is answered as a single one is.
    static std::map<std::string, long>
    answeredAsOnce(helpertest::ProcessAsUser& asker, long count,
                   const std::vector<std::vector<std::string>>& questions) {
        std::map<std::string, long> answers{{"unanswered", 0}};
        for (const auto& question : questions) {
            const Exchange once = asker.exchange(question);
            answers[platform::json::dump(Json{{"logs", once.logs}, {"reply", *once.reply}})] +=
                count / long(questions.size());
        }
        return answers;
    }

    testsupport::TempDir dir{"helper-member-trace"};
    helpertest::FakeTools tools{dir.path()};
    NetworkNamespace ns{"trace"};
    std::unique_ptr<helpertest::ThrowawayGroup> group;
    std::unique_ptr<helpertest::ThrowawayUser> alice, bob; // members
    std::unique_ptr<HelperDaemon> daemon;
    std::optional<helpertest::DaemonKeepAlive> keeper;
    fs::path client; // the test client, where the members can reach it
};

} // namespace

TEST_F(MemberTrace, AMembersFloodsWriteEachListingOnceAndItsRefusalsOneLineAnInterval) {
    const std::string rules =
        *zephhelper::killSwitchRuleText({"198.51.100.77", 1194, "udp", "vtun0"});
    helpertest::ProcessAsUser owner(*alice, daemon->socket());
    ASSERT_EQ(owner.request({"enableFirewall", rules}), Json::array({0}));
    const std::string alices = std::to_string(alice->uid());
    const std::string bobs = std::to_string(bob->uid());

    // As measured on the issue: questions about another user's kill switch, which are refused;
    // about her own table with a text it does not hold, which lists the table; and status
    // questions while a table is loaded, which list the tables. Each put in two ways.
    const std::vector<std::vector<std::string>> floods[] = {
        {{"isAnyFirewallEnabled", "0"}, {"isAnyFirewallEnabled", bobs}},
        {{"isVPNFirewallEnabled", "10.99.0.9"}, {"isVPNFirewallEnabled", "no such rule"}},
        {{"isAnyFirewallEnabled"}, {"isVPNFirewallEnabled", "198.51.100.77"}},
    };
    const std::size_t before = daemon->output().size();
    for (const auto& questions : floods) {
        const auto expected = answeredAsOnce(owner, 4000, questions);
        EXPECT_EQ(askAs(*alice, 4000, questions), expected) << questions.front().front();
    }
    const std::string table =
        ns.output({NetworkNamespace::nft, "list", "table", "inet", "velmora"});
    std::string output = daemon->output();
    const auto written = linesAfter(output, before);
    // The list of tables, the table, the first refusal.
    EXPECT_EQ(written.size(), 1 + lineCount(table) + 1) << testing::PrintToString(written);
    EXPECT_EQ(linesHolding(output, "ip daddr 198.51.100.77 udp dport 1194"), 1u);
    const std::string first = "@Helper refused 1 request; last: uid " + alices +
                              ": isAnyFirewallEnabled refused: uid " + alices +
                              " asked about the kill switch of uid 0";
    EXPECT_THAT(linesWith(output, "@Helper refused"), testing::ElementsAre(first));

    // A table another program adds is a change of the ruleset that nftables announces: the list
    // of tables is written again, once, when the interval ends (here, with the daemon).
    ASSERT_TRUE(ns.run({NetworkNamespace::nft, "add", "table", "ip", "elsewhere"}));
    askAs(*alice, 1000, floods[2]);
    EXPECT_EQ(linesHolding(daemon->output(), "table ip elsewhere"), 0u);

    // Another member refused as well: the line the daemon writes as it ends counts each user's.
    askAs(*bob, 1000, {{"isAnyFirewallEnabled", alices}});
    keeper.reset();
    ASSERT_EQ(daemon->waitForExit(10s), 0);
    // Each user's first connection is checked in full: root's keeper, hers and his; the others
    // are counted per user (hers: seven asked alone and four floods of eight, less the first).
    output = daemon->output();
    EXPECT_EQ(linesHolding(output, "table ip elsewhere"), 1u);
    EXPECT_EQ(linesHolding(output, "@Helper self.isValid(connection YES"), 3u);
    EXPECT_THAT(linesWith(output, "@Helper accepted "),
                testing::ElementsAre("@Helper accepted 45 more connections; uid " + alices +
                                     ": 38; uid " + bobs + ": 7"));
    // Hers (two asked alone, 4,000 in the flood, less the first), then his; which of her two was
    // last depends on the connection that came last.
    EXPECT_THAT(
        linesWith(daemon->output(), "@Helper refused"),
        testing::ElementsAre(
            first, testing::AllOf(
                       testing::StartsWith("@Helper refused 5001 requests; uid " + alices +
                                           ": 4001, last: isAnyFirewallEnabled refused: "
                                           "uid " +
                                           alices + " asked about the kill switch of uid "),
                       testing::EndsWith("; uid " + bobs +
                                         ": 1000, last: isAnyFirewallEnabled refused: "
                                         "uid " +
                                         bobs + " asked about the kill switch of uid " + alices))));
}

namespace {

// What a client puts after a line feed in what it sends, hoping that the daemon writes it as a
// line of its own.
const std::string forged = "@Helper self.isValid(connection YES forged";

// The lines of `text` that begin with the forged line, a carriage return ending a line too.
std::size_t forgedLines(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
    std::size_t count = 0;
    for (const auto& line : linesWith(text, forged))
        count += line.starts_with(forged);
    return count;
}

} // namespace

TEST(ClientTextInTheTrace, IsQuotedAsLogsQuoteOutsideTextAndEachEventIsOneLine) {
    testsupport::TempDir dir{"helper-quotes"};
    helpertest::FakeTools tools{dir.path()};
    const std::string uid = std::to_string(::geteuid());
    const std::string rules = *zephhelper::killSwitchRuleText({"10.0.0.1", 1194, "udp", "tun0"});
    // Rule texts and what the refusal's reason quotes of each.
    const std::pair<std::string, std::string> ruleTexts[] = {
        {rules + "\"x\n" + forged + "\"\n",
         "not part of the kill switch: \"\"x\\n" + forged + "\"\""},
        // The two characters "\n" read apart from a line feed, escaped once on their way.
        {rules + "\"x\\n" + forged + "\"\n",
         "not part of the kill switch: \"\"x\\\\n" + forged + "\"\""},
        {rules + "\"x\r" + forged + "\"\n",
         "not part of the kill switch: \"\"x\\r" + forged + "\"\""},
        {rules + "\"\u202e" + forged + "\"\n",
         "not part of the kill switch: \"\"\\u{202e}" + forged + "\"\""},
        {std::regex_replace(rules, std::regex("\"tun0\""), "\"tun0\n" + forged + "\""),
         "\"tun0\\n" + forged + "\" is not an interface name"},
        {std::regex_replace(rules, std::regex("udp dport 1194"),
                            "udp dport 1194 \"\n" + forged + "\""),
         "unexpected server match: \"udp dport 1194 \"\\n" + forged + "\"\""},
        {rules + std::string(200, 'x') + "\n",
         "not part of the kill switch: \"" + std::string(80, 'x') + "…\""},
    };
    // A client whose path holds a line feed, without a signature: its connection is refused,
    // and the reason names the signature file it lacks.
    const fs::path client = dir / ("client\n" + forged);
    fs::copy_file(helpertest::testClientExecutable(), client);
    const std::string missing =
        "no signature at " + platform::excerpt((fs::path(client) += ".sig").string());

    // Each event written in full, and the events summarised: the first at once and the rest in
    // the line that ends the interval (here, the daemon).
    for (const int interval : {0, 3600}) {
        SCOPED_TRACE(interval);
        HelperDaemon::Options options{dir / ("helper-" + std::to_string(interval) + ".sock"),
                                      dir / "rules",
                                      tools.nft,
                                      tools.systemctl,
                                      {},
                                      {},
                                      interval,
                                      1};
        options.captureJournal = true;
        HelperDaemon daemon(options);
        ASSERT_TRUE(daemon.listening()) << daemon.errors();
        {
            RawClient asker(daemon.socket());
            for (const auto& [text, quoted] : ruleTexts) {
                const Exchange exchange = asker.request({"enableFirewall", text});
                EXPECT_EQ(exchange.reply, Json::array({-1})) << quoted;
                ASSERT_FALSE(exchange.logs.empty());
                EXPECT_EQ(exchange.logs.back(), "enableFirewall refused: " + quoted);
            }
            const auto refused = platform::runProcess(
                {client.string(), "ask", daemon.socket().string(), "1", "1", "getVersion"});
            EXPECT_EQ(refused.standardOutput, "unanswered 1\n") << refused.standardError;
        }
        ASSERT_EQ(daemon.waitForExit(10s), 0);

        const std::string trace = daemon.output();
        const std::string journal = daemon.journal();
        const auto requests = linesWith(trace, "@Helper refused ");
        const auto reasons = [&](std::size_t i) {
            return "enableFirewall refused: " + ruleTexts[i].second;
        };
        if (interval == 0) {
            // One line for each of the requests and for the connection.
            ASSERT_EQ(requests.size(), std::size(ruleTexts) + 1) << trace;
            for (std::size_t i = 0; i < std::size(ruleTexts); ++i)
                EXPECT_EQ(requests[i],
                          "@Helper refused 1 request; last: uid " + uid + ": " + reasons(i));
            EXPECT_EQ(requests.back(), "@Helper refused 1 connection; last: uid " + uid +
                                           ": code signing check failed: " + missing);
        } else {
            // The first of each kind at once, then the requests' summary with the last reason.
            EXPECT_THAT(requests,
                        testing::ElementsAre(
                            "@Helper refused 1 request; last: uid " + uid + ": " + reasons(0),
                            "@Helper refused 1 connection; last: uid " + uid +
                                ": code signing check failed: " + missing,
                            "@Helper refused " + std::to_string(std::size(ruleTexts) - 1) +
                                " requests; last: uid " + uid + ": " +
                                reasons(std::size(ruleTexts) - 1)));
        }
        // The journal is handed the same lines, each a line of its own.
        EXPECT_EQ(linesWith(journal, "@Helper refused "), requests);
        for (const auto& line : linesWith(journal, ""))
            EXPECT_TRUE(line.starts_with("@Helper ")) << line;
        EXPECT_EQ(forgedLines(trace), 0u) << trace;
        EXPECT_EQ(forgedLines(journal), 0u) << journal;
    }
}

namespace {

// A client that switches its kill switch between two servers, asking after each change about a
// rule its table does not hold (which lists the table), on one connection for `seconds`: with
// the nft stand-in as the test's own user, or (as root) with nftables in a network namespace as
// a throwaway member.
class AlternatingRules : public testing::TestWithParam<bool> {
protected:
    static constexpr int seconds = 30;
    static constexpr int interval = 5;

    void SetUp() override {
        if (realNft() && ::geteuid() != 0)
            GTEST_SKIP() << "needs root";
        HelperDaemon::Options options{
            dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, interval, 1};
        if (realNft()) {
            ASSERT_TRUE(ns.ok()) << "network namespaces cannot be made here";
            group.emplace();
            member.emplace();
            ASSERT_TRUE(group->add(*member));
            options.nft = NetworkNamespace::nft;
            options.wrapper = ns.inside({});
            options.group = group->name();
            options.socketForEveryUser = true;
        }
        daemon.emplace(options);
        ASSERT_TRUE(daemon->listening()) << daemon->errors();
    }
    void TearDown() override {
        if (HasFailure() && daemon)
            std::cerr << "daemon output:\n" << daemon->output() << daemon->errors();
    }

    bool realNft() const { return GetParam(); }
    // The kill switch's table as nft lists it now.
    std::string table() const {
        return realNft() ? ns.output({NetworkNamespace::nft, "list", "table", "inet", "velmora"})
                         : testsupport::readFile(dir / "table");
    }
    // What the client printed.
    std::string alternate() {
        const auto rulesFor = [](const char* server) {
            return *zephhelper::killSwitchRuleText({server, 1194, "udp", "vtun0"});
        };
        const std::vector<std::string> question = {"isVPNFirewallEnabled", "no such rule"};
        std::vector<std::string> argv = {helpertest::testClientExecutable().string(),
                                         "repeat",
                                         daemon->socket().string(),
                                         std::to_string(seconds),
                                         "enableFirewall",
                                         rulesFor("10.0.0.1"),
                                         "--"};
        argv.insert(argv.end(), question.begin(), question.end());
        argv.insert(argv.end(), {"--", "enableFirewall", rulesFor("10.0.0.2"), "--"});
        argv.insert(argv.end(), question.begin(), question.end());
        if (!realNft()) {
            platform::ProcessOptions options;
            options.timeout = std::chrono::seconds(seconds + 60);
            return platform::runProcess(argv, options).standardOutput;
        }
        argv.front() = helpertest::copyForOtherUsers(argv.front(), dir.path()).string();
        return helpertest::programOutputAsUser(*member, argv, std::chrono::seconds(seconds + 60));
    }

    testsupport::TempDir dir{"helper-alternating"};
    helpertest::FakeTools tools{dir.path()};
    NetworkNamespace ns{"alternating"};
    std::optional<helpertest::ThrowawayGroup> group;
    std::optional<helpertest::ThrowawayUser> member;
    std::optional<HelperDaemon> daemon;
};

} // namespace

TEST_P(AlternatingRules, WriteOneListingOfEachKindAnIntervalAndTheLastWhenItEnds) {
    const auto start = std::chrono::steady_clock::now();
    const std::string answered = alternate();
    // Its last change may have come after its last question: asked once more.
    ASSERT_EQ(RawClient(daemon->socket()).request({"isVPNFirewallEnabled", "no such rule"}).reply,
              Json::array({1}));
    const std::string last = table();
    ASSERT_EQ(daemon->waitForExit(10s), 0);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_THAT(answered, testing::EndsWith(", 0 with -1\n"));
    const long changes = std::stol(answered.substr(9)) / 2;
    EXPECT_GT(changes, 20);

    // The intervals the run may have touched, each with at most one listing of each kind and the
    // line that counts those left out.
    const auto intervals = std::chrono::ceil<std::chrono::seconds>(elapsed).count() / interval + 2;
    const std::string trace = daemon->output();
    const auto tables = linesWith(trace, "table inet velmora {");
    const auto leftOut = linesWith(trace, "@Helper left out ");
    EXPECT_LE(tables.size(), std::size_t(intervals));
    EXPECT_LE(leftOut.size(), std::size_t(intervals));
    EXPECT_FALSE(leftOut.empty());
    EXPECT_LE(linesHolding(trace, "table inet velmora") - tables.size(), 1u); // the list of tables
    const std::size_t listed = lineCount(last);
    const std::size_t written = lineCount(trace);
    std::cout << changes << " changes in " << std::chrono::duration<double>(elapsed).count()
              << " s: " << written << " trace lines, " << tables.size() << " listings of " << listed
              << " lines\n";
    // Beyond the listings, what a member's connection and the daemon's start and end cost.
    EXPECT_LE(written, intervals * (listed + 1) + 30) << trace;

    // The last listing is the table as the last change left it.
    const std::string server = last.find("10.0.0.2") != std::string::npos ? "10.0.0.2" : "10.0.0.1";
    const std::string other = server == "10.0.0.2" ? "10.0.0.1" : "10.0.0.2";
    EXPECT_GT(trace.rfind("ip daddr " + server), trace.rfind("ip daddr " + other)) << trace;
}

INSTANTIATE_TEST_SUITE_P(Nft, AlternatingRules, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("InANamespace")
                                               : std::string("StandIn");
                         });

TEST_F(HelperTrace, AStopWritesWhatTheIntervalStillHolds) {
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    const std::string uid = std::to_string(::geteuid());
    RawClient client(daemon.socket());
    ASSERT_EQ(client.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RawClient(daemon.socket()).request({"getVersion"}).reply, Json::array({"1.0.0"}));
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(client.request({"enableFirewall", "flush ruleset"}).reply, Json::array({-1}));
    // A listing written, and one held back by the interval.
    for (const char* server : {"10.0.0.1", "10.0.0.2"}) {
        ASSERT_EQ(client
                      .request({"enableFirewall",
                                *zephhelper::killSwitchRuleText({server, 1194, "udp", "tun0"})})
                      .reply,
                  Json::array({0}));
        ASSERT_EQ(client.request({"isVPNFirewallEnabled", "no such rule"}).reply, Json::array({1}));
    }
    ASSERT_EQ(linesHolding(daemon.output(), "ip daddr 10.0.0.2"), 0u);
    const std::size_t before = daemon.output().size();

    // Stopped while its client is still connected.
    ASSERT_EQ(::kill(daemon.pid(), SIGTERM), 0);
    ASSERT_EQ(daemon.waitForExit(5s), 0);
    const auto written = linesWith(daemon.output().substr(before), "@Helper");
    EXPECT_THAT(written,
                testing::ElementsAre(
                    "@Helper stopping on SIGTERM",
                    "@Helper refused 2 requests; last: uid " + uid +
                        ": enableFirewall refused: not part of the kill switch: \"flush ruleset\"",
                    "@Helper accepted 3 more connections; uid " + uid + ": 3",
                    "@Helper Main Running"));
    EXPECT_EQ(linesHolding(daemon.output(), "ip daddr 10.0.0.2"), 1u);
}
