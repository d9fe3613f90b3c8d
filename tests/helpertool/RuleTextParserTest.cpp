/*
 * Checks parseKillSwitchRuleText against killSwitchRuleText: parameters are turned into rule text,
 * the text is parsed, and the result must equal what went in. The refusal tests mostly start from
 * the same generated text and change one thing in it, so that the change is what gets it refused.
 * The helpers that make these changes search for exact pieces of the generated text, which ties
 * the cases to its wording and indentation as well as to the parser.
 */
#include "helpertool/RuleTextParser.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using zephhelper::KillSwitchParameters;
using zephhelper::killSwitchRuleText;

namespace {

// The cases below search for these values literally, such as "udp sport 1194" or "tun0", so a
// change here has to be carried into them.
const KillSwitchParameters base{"10.0.0.1", 1194, "udp", "tun0"};
const KillSwitchParameters ipsec{"10.0.0.1", 0, "ipsec", "tun0"};

// The result is dereferenced unchecked, so pass only parameters that killSwitchRuleText can turn
// into text.
std::string textOf(const KillSwitchParameters& parameters) {
    return *killSwitchRuleText(parameters);
}

// The base rules with `from` (which must occur) replaced by `to`.
std::string edited(const std::string& from, const std::string& to, bool last = false) {
    std::string text = textOf(base);
    // The last match matters for "}\n": chains close with it too, and only the final one closes
    // the table. Replacing that one with a chain followed by "}\n" adds the chain inside the
    // table.
    const auto at = last ? text.rfind(from) : text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // A missing `from` has already failed the test above; returning the text unchanged keeps
    // replace from throwing on npos.
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so `to` may contain `from`. Replacing " " with
    // " \t " at position 5 continues at 8; resuming at 5 would find the new space again and never
    // end. Unlike edited, this does not report a `from` that never occurs.
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(RuleTextParser, ReadsBackEveryFormTheKillSwitchTakes) {
    // The ipsec forms carry port 0 because that is what the parser returns for them; any other
    // port would not survive the round trip.
    const KillSwitchParameters forms[] = {
        {"10.0.0.1", 1194, "udp", "tun0"},
        {"10.0.0.1", 443, "tcp", "tun0"},
        {"10.0.0.1", 1194, "udp", ""},
        {"2001:db8::1", 51820, "udp", "wg-velmora"},
        {"2001:db8::1", 443, "tcp", ""},
        {"192.0.2.7", 0, "udp", "tun0"},
        {"192.0.2.7", 0, "tcp", ""},
        {"192.0.2.7", 53, "any", "tun0"},
        {"192.0.2.7", 0, "any", ""},
        {"", 0, "udp", "tun0"},
        {"", 0, "udp", ""},
        {"10.0.0.1", 0, "ipsec", "tun0"},
        {"2001:db8::1", 0, "ipsec", ""},
    };
    for (const auto& parameters : forms) {
        std::string error;
        const auto parsed = parseKillSwitchRuleText(textOf(parameters), &error);
        ASSERT_TRUE(parsed) << textOf(parameters) << error;
        EXPECT_EQ(*parsed, parameters) << textOf(parameters);
    }
}

TEST(RuleTextParser, ReadsTheRulesOfOlderClientsAndIpsecWhateverPortWasDialled) {
    // As clients before the IPsec form wrote an IKEv2 server's rules: its one port.
    const std::string older =
        testsupport::readFile(testsupport::fixturesDir() / "helpertool" / "older-client-ikev2.nft");
    // A single UDP port 500 is read as an ordinary udp rule and is not turned into the ipsec form.
    EXPECT_EQ(parseKillSwitchRuleText(older),
              (KillSwitchParameters{"10.0.0.11", 500, "udp", "zeph0"}));

    // IPsec's rules are the same for either port dialled; what is read back names none.
    const auto ipsec = parseKillSwitchRuleText(textOf({"10.0.0.11", 4500, "ipsec", "zeph0"}));
    // Port 4500 goes in and 0 comes out, so comparing with the original parameters would fail
    // here.
    EXPECT_EQ(ipsec, (KillSwitchParameters{"10.0.0.11", 0, "ipsec", "zeph0"}));
}

TEST(RuleTextParser, LayoutBetweenTokensDoesNotMatter) {
    const std::string text = textOf(base);
    // This also puts separators where no statement ends: "table inet velmora {\n" becomes "table
    // inet velmora {;", which must still parse.
    const std::string oneLine = replaceAll(text, "\n", ";");
    // Tabs, carriage returns and blank lines all have to count as layout.
    const std::string spacious = replaceAll(replaceAll(text, " ", " \t "), "\n", "\r\n\n");
    for (const auto& variant : {oneLine, spacious}) {
        std::string error;
        const auto parsed = parseKillSwitchRuleText(variant, &error);
        ASSERT_TRUE(parsed) << variant << error;
        EXPECT_EQ(*parsed, base);
    }
}

TEST(RuleTextParser, RefusesAnythingElse) {
    // Takes the place of the table's closing brace, so it ends with two: one for the chain and one
    // for the table.
    const std::string natChain = "    chain nat {\n"
                                 "        type nat hook output priority -100; policy accept;\n"
                                 "        tcp dport 443 redirect to :4443\n"
                                 "    }\n}\n";
    const std::string userChain = "    chain mine {\n        accept\n    }\n}\n";
    // Edits that use edited touch one occurrence, which is how the chains are made to disagree: a
    // new address after "ip saddr" leaves the one after "ip daddr" as it was. The upper-case IPv6
    // address is replaced everywhere instead, so the chains still agree and its spelling is the
    // ground for refusal. Priority 0 is refused although nftables gives it the same meaning as
    // "filter" in this table. The NUL goes in at position 10, right after "table inet".
    const std::string refused[] = {
        // Other chains, hooks, priorities, tables.
        edited("}\n", natChain, true),
        edited("}\n",
               "    chain ingress {\n        type filter hook ingress device \"eth0\" "
               "priority -500; policy drop;\n    }\n}\n",
               true),
        "table netdev velmora {\n    chain ingress {\n        type filter hook ingress device "
        "\"eth0\" priority -500; policy drop;\n        drop\n    }\n}\n",
        edited("hook output priority filter", "hook output priority -1000"),
        edited("hook input priority filter", "hook input priority 0"),
        edited("type filter hook output", "type nat hook output"),
        edited("hook output", "hook forward"),
        textOf(base) + "table inet other {\n}\n",
        "table inet other {\n}\n" + textOf(base),
        edited("table inet velmora", "table ip velmora"),
        // Other statements and verdicts inside the table.
        edited("table inet velmora {\n", "table inet velmora {\n    flush ruleset\n"),
        edited("        drop\n", "        jump mine\n        drop\n"),
        edited("}\n", userChain, true),
        edited("        oifname \"lo\" accept\n",
               "        oifname \"lo\" accept\n        tcp dport 22 accept\n"),
        edited("        oifname \"lo\" accept\n",
               "        oifname \"lo\" accept\n        ip daddr 0.0.0.0/0 accept\n"),
        edited("policy drop", "policy accept"),
        edited("        drop\n    }\n}\n", "    }\n}\n"),
        edited("udp sport 67 udp dport 68 accept", "udp sport 67 udp dport 68 counter accept"),
        edited("        iifname \"lo\" accept\n", ""),
        edited("    chain input {", "    include \"/etc/shadow\"\n    chain input {"),
        edited("    chain input {", "    # a comment\n    chain input {"),
        // The chains out of their order, or not agreeing with each other.
        edited("chain input", "chain output"),
        edited("iifname \"tun0\"", "iifname \"eth0\""),
        edited("ip saddr 10.0.0.1", "ip saddr 10.0.0.2"),
        edited("udp sport 1194", "udp sport 1195"),
        // Values that are not valid, or not in their one spelling.
        edited("10.0.0.1", "10.0.0.1.5"),
        edited("ip daddr 10.0.0.1 udp dport 1194", "ip daddr 10.0.0.1 udp dport 01194"),
        edited("ip daddr 10.0.0.1 udp dport 1194", "ip daddr 10.0.0.1 udp dport 70000"),
        edited("ip daddr 10.0.0.1 udp dport 1194", "ip daddr 10.0.0.1 sctp dport 1194"),
        edited("\"tun0\"", "\"tun0 }\""),
        replaceAll(textOf({"2001:db8::1", 443, "tcp", ""}), "2001:db8::1", "2001:DB8::1"),
        // Not rules at all.
        "",
        "flush ruleset",
        "table inet velmora {\n}\n",
        "table inet velmora { chain input { type filter hook input priority filter; policy drop; "
        "iifname \"lo",
        edited("icmpv6 type { nd-router-advert,", "icmpv6 type { nd-router-advert;"),
        edited("icmpv6 type { nd-router-advert,", "icmpv6 type { { nd-router-advert,"),
        std::string(textOf(base)).insert(10, 1, '\0'),
        edited("tun0", "tun\xff"),
        textOf(base) + std::string(70000, ' '),
        // IPsec's exceptions only whole, as the kill switch writes them.
        replaceAll(textOf(ipsec), " meta l4proto esp", " meta l4proto ah"),
        replaceAll(textOf(ipsec), "{ 500, 4500 }", "{ 500, 4501 }"),
        replaceAll(textOf(ipsec), "{ 500, 4500 }", "{ 500, 4500, 22 }"),
        replaceAll(textOf(ipsec), "ip daddr 10.0.0.1 meta l4proto esp",
                   "ip daddr 10.0.0.2 meta l4proto esp"),
        replaceAll(textOf(ipsec), "        ip daddr 10.0.0.1 meta l4proto esp accept\n", ""),
        replaceAll(textOf(ipsec), "        ip saddr 10.0.0.1 meta l4proto esp accept\n", ""),
        replaceAll(textOf(ipsec), "        ip daddr 10.0.0.1 meta l4proto esp accept\n",
                   "        ip daddr 10.0.0.1 meta l4proto esp accept\n"
                   "        ip daddr 10.0.0.1 tcp dport 22 accept\n"),
    };
    for (const auto& text : refused) {
        // Declared inside the loop so that a reason left by an earlier text cannot satisfy the
        // check that this refusal gave one.
        std::string error;
        EXPECT_FALSE(parseKillSwitchRuleText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(RuleTextParser, SaysWhatItRefused) {
    std::string error;
    // Addresses no server has and loopback as the tunnel, also in otherwise whole rules.
    const std::pair<std::string, std::string> values[] = {
        {replaceAll(textOf(base), "10.0.0.1", "255.255.255.255"),
         "255.255.255.255 is the broadcast address, not a "
         "server's"},
        {replaceAll(textOf(base), "10.0.0.1", "0.0.0.0"),
         "0.0.0.0 is the unspecified address, not a server's"},
        {replaceAll(textOf(base), "10.0.0.1", "224.0.0.251"),
         "224.0.0.251 is a multicast address, not a server's"},
        {replaceAll(textOf(base), "\"tun0\"", "\"lo\""),
         "the tunnel cannot be the loopback interface"},
    };
    // Each value is replaced in both chains, so they still agree and the refusal must come from
    // the value itself. Since `error` is reused, the exact comparison also requires each call to
    // replace the previous message.
    for (const auto& [text, reason] : values) {
        EXPECT_FALSE(parseKillSwitchRuleText(text, &error)) << text;
        EXPECT_EQ(error, reason);
    }
    ASSERT_FALSE(parseKillSwitchRuleText(edited("policy drop", "policy accept"), &error));
    EXPECT_EQ(error, "not part of the kill switch: \"policy accept\"");
    // With the final drop gone, the parser meets the chain's closing brace in its place, and the
    // message names that brace, not the missing statement.
    ASSERT_FALSE(parseKillSwitchRuleText(edited("        drop\n    }\n}\n", "    }\n}\n"), &error));
    EXPECT_EQ(error, "not part of the kill switch: \"}\"");
    ASSERT_FALSE(parseKillSwitchRuleText("table inet velmora {", &error));
    // Only the start of the message is fixed here; what follows it may change without breaking the
    // test.
    EXPECT_THAT(error, testing::StartsWith("the rule text ends early"));
}
