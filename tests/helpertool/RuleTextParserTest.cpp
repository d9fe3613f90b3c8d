#include "helpertool/RuleTextParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using zephhelper::KillSwitchParameters;
using zephhelper::killSwitchRuleText;

namespace {

const KillSwitchParameters base{"10.0.0.1", 1194, "udp", "tun0"};

std::string textOf(const KillSwitchParameters& parameters) {
    return *killSwitchRuleText(parameters);
}

// The base rules with `from` (which must occur) replaced by `to`.
std::string edited(const std::string& from, const std::string& to, bool last = false) {
    std::string text = textOf(base);
    const auto at = last ? text.rfind(from) : text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(RuleTextParser, ReadsBackEveryFormTheKillSwitchTakes) {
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
        {"10.0.0.1", 1194, "udp", "lo"},
    };
    for (const auto& parameters : forms) {
        std::string error;
        const auto parsed = parseKillSwitchRuleText(textOf(parameters), &error);
        ASSERT_TRUE(parsed) << textOf(parameters) << error;
        EXPECT_EQ(*parsed, parameters) << textOf(parameters);
    }
}

TEST(RuleTextParser, LayoutBetweenTokensDoesNotMatter) {
    const std::string text = textOf(base);
    const std::string oneLine = replaceAll(text, "\n", ";");
    const std::string spacious = replaceAll(replaceAll(text, " ", " \t "), "\n", "\r\n\n");
    for (const auto& variant : {oneLine, spacious}) {
        std::string error;
        const auto parsed = parseKillSwitchRuleText(variant, &error);
        ASSERT_TRUE(parsed) << variant << error;
        EXPECT_EQ(*parsed, base);
    }
}

TEST(RuleTextParser, RefusesAnythingElse) {
    const std::string natChain = "    chain nat {\n"
                                 "        type nat hook output priority -100; policy accept;\n"
                                 "        tcp dport 443 redirect to :4443\n"
                                 "    }\n}\n";
    const std::string userChain = "    chain mine {\n        accept\n    }\n}\n";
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
    };
    for (const auto& text : refused) {
        std::string error;
        EXPECT_FALSE(parseKillSwitchRuleText(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(RuleTextParser, SaysWhatItRefused) {
    std::string error;
    ASSERT_FALSE(parseKillSwitchRuleText(edited("policy drop", "policy accept"), &error));
    EXPECT_EQ(error, "not part of the kill switch: \"policy accept\"");
    ASSERT_FALSE(parseKillSwitchRuleText(edited("        drop\n    }\n}\n", "    }\n}\n"), &error));
    EXPECT_EQ(error, "not part of the kill switch: \"}\"");
    ASSERT_FALSE(parseKillSwitchRuleText("table inet velmora {", &error));
    EXPECT_THAT(error, testing::StartsWith("the rule text ends early"));
}
