#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;
using zephhelper::KillSwitchParameters;
using zephhelper::killSwitchRuleText;

TEST(KillSwitchRules, ComposesOneTableThatDropsAllButTheExceptions) {
    const auto text = killSwitchRuleText({"10.0.0.1", 1194, "udp", "tun0"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "table inet velmora {\n"
                     "    chain input {\n"
                     "        type filter hook input priority filter; policy drop;\n"
                     "        iifname \"lo\" accept\n"
                     "        iifname \"tun0\" accept\n"
                     "        ip saddr 10.0.0.1 udp sport 1194 accept\n"
                     "        udp sport 67 udp dport 68 accept\n"
                     "        udp sport 547 udp dport 546 accept\n"
                     "        icmpv6 type { nd-router-advert, nd-neighbor-solicit, "
                     "nd-neighbor-advert, nd-redirect } accept\n"
                     "        drop\n"
                     "    }\n"
                     "    chain output {\n"
                     "        type filter hook output priority filter; policy drop;\n"
                     "        oifname \"lo\" accept\n"
                     "        oifname \"tun0\" accept\n"
                     "        ip daddr 10.0.0.1 udp dport 1194 accept\n"
                     "        udp sport 68 udp dport 67 accept\n"
                     "        udp sport 546 udp dport 547 accept\n"
                     "        icmpv6 type { nd-router-solicit, nd-neighbor-solicit, "
                     "nd-neighbor-advert } accept\n"
                     "        drop\n"
                     "    }\n"
                     "}\n");
}

TEST(KillSwitchRules, ServerMatchFollowsAddressFamilyPortAndProtocol) {
    struct Case {
        KillSwitchParameters parameters;
        const char* outbound;
    };
    const Case cases[] = {
        {{"2001:DB8::0001", 443, "tcp", "tun0"}, "ip6 daddr 2001:db8::1 tcp dport 443 accept"},
        {{"10.0.0.1", 0, "udp", "tun0"}, "ip daddr 10.0.0.1 meta l4proto udp accept"},
        {{"10.0.0.1", 53, "any", "tun0"},
         "ip daddr 10.0.0.1 meta l4proto { tcp, udp } th dport 53 accept"},
        {{"10.0.0.1", 0, "any", "tun0"}, "ip daddr 10.0.0.1 accept"},
    };
    for (const auto& c : cases) {
        const auto text = killSwitchRuleText(c.parameters);
        ASSERT_TRUE(text) << c.outbound;
        EXPECT_THAT(*text, HasSubstr(c.outbound));
    }

    // Without a server or a tunnel only loopback, DHCP and neighbour discovery remain.
    const auto closed = killSwitchRuleText({"", 0, "udp", ""});
    ASSERT_TRUE(closed);
    EXPECT_THAT(*closed, Not(HasSubstr("daddr")));
    EXPECT_THAT(*closed, Not(HasSubstr("oifname \"\"")));
}

TEST(KillSwitchRules, ParametersThatCouldBendTheRulesAreRefused) {
    const KillSwitchParameters refused[] = {
        {"10.0.0", 1194, "udp", "tun0"},
        {"10.0.0.1 accept; flush ruleset", 1194, "udp", "tun0"},
        {"vpn.example.com", 1194, "udp", "tun0"},
        {"10.0.0.1", 1194, "icmp", "tun0"},
        {"10.0.0.1", 1194, "udp", "tun0\" accept"},
        {"10.0.0.1", 1194, "udp", "tun0 }"},
        {"10.0.0.1", 1194, "udp", "a-very-long-interface"},
    };
    for (const auto& parameters : refused)
        EXPECT_FALSE(killSwitchRuleText(parameters))
            << parameters.serverAddress << " " << parameters.tunnelInterface;
}
