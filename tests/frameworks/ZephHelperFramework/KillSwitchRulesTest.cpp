/*
 * Composes nftables rules from a server address, port, protocol and tunnel interface, and checks
 * the resulting text without loading it into the kernel. Valid parameters yield the text; others
 * yield nothing, and killSwitchParametersProblem gives the reason for the same input. The last
 * test covers the conversion for helpers that do not know the ipsec protocol.
 */
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::HasSubstr;
using testing::Not;
using zephhelper::KillSwitchParameters;
using zephhelper::killSwitchRuleText;

// Compares the whole text, so a changed order, indentation or extra rule fails. The input chain
// mirrors the output chain: the server's daddr and dport become saddr and sport, and the DHCP
// ports trade places. Router advertisements and redirects are accepted only inbound, router
// solicitations only outbound.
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
    // The outbound text is searched for in the whole rule set, so an expectation of two rules has
    // to include the line break and the eight spaces that indent the second.
    struct Case {
        KillSwitchParameters parameters;
        const char* outbound;
    };
    // Addresses come out in their shortest lower-case form: 2001:DB8::0001 becomes 2001:db8::1.
    // Port 0 stands for every port, so udp with 0 matches the protocol alone, and any with 0
    // matches just the address. With any and a port, th dport reads the port from either a TCP or
    // a UDP header. For ipsec the given port changes nothing: 4500 and 0 both yield 500 and 4500.
    const Case cases[] = {
        {{"2001:DB8::0001", 443, "tcp", "tun0"}, "ip6 daddr 2001:db8::1 tcp dport 443 accept"},
        {{"10.0.0.1", 0, "udp", "tun0"}, "ip daddr 10.0.0.1 meta l4proto udp accept"},
        {{"10.0.0.1", 53, "any", "tun0"},
         "ip daddr 10.0.0.1 meta l4proto { tcp, udp } th dport 53 accept"},
        {{"10.0.0.1", 0, "any", "tun0"}, "ip daddr 10.0.0.1 accept"},
        // IPsec: IKE on both of its ports, whichever was dialled, and ESP.
        {{"10.0.0.1", 4500, "ipsec", "tun0"},
         "ip daddr 10.0.0.1 udp dport { 500, 4500 } accept\n"
         "        ip daddr 10.0.0.1 meta l4proto esp accept"},
        {{"2001:db8::1", 0, "ipsec", ""},
         "ip6 daddr 2001:db8::1 udp dport { 500, 4500 } accept\n"
         "        ip6 daddr 2001:db8::1 meta l4proto esp accept"},
    };
    for (const auto& c : cases) {
        const auto text = killSwitchRuleText(c.parameters);
        // Stops here when no text came back, since the next line dereferences it.
        ASSERT_TRUE(text) << c.outbound;
        EXPECT_THAT(*text, HasSubstr(c.outbound));
    }

    // Without a server or a tunnel only loopback, DHCP and neighbour discovery remain.
    EXPECT_THAT(*killSwitchRuleText({"10.0.0.1", 500, "ipsec", "tun0"}),
                HasSubstr("ip saddr 10.0.0.1 udp sport { 500, 4500 } accept\n"
                          "        ip saddr 10.0.0.1 meta l4proto esp accept\n"));

    // An empty server and an empty tunnel are allowed and leave their rules out. The remaining
    // rules match no destination address, so daddr may not appear at all, and an interface match
    // on an empty name must not be written either.
    const auto closed = killSwitchRuleText({"", 0, "udp", ""});
    ASSERT_TRUE(closed);
    EXPECT_THAT(*closed, Not(HasSubstr("daddr")));
    EXPECT_THAT(*closed, Not(HasSubstr("oifname \"\"")));
}

TEST(KillSwitchRules, ParametersThatCouldBendTheRulesAreRefusedWithTheReason) {
    // Each reason is compared in full and repeats the value as it was given, so 0::0 is not
    // shortened to ::. The long interface name has 21 characters, while Linux allows 15.
    const std::pair<KillSwitchParameters, const char*> refused[] = {
        {{"10.0.0", 1194, "udp", "tun0"}, "\"10.0.0\" is not an IPv4 or IPv6 address"},
        {{"10.0.0.1 accept; flush ruleset", 1194, "udp", "tun0"},
         "\"10.0.0.1 accept; flush ruleset\" is not an IPv4 or IPv6 address"},
        {{"vpn.example.com", 1194, "udp", "tun0"},
         "\"vpn.example.com\" is not an IPv4 or IPv6 address"},
        {{"10.0.0.1", 1194, "icmp", "tun0"}, "\"icmp\" is not a protocol of the kill switch"},
        {{"10.0.0.1", 1194, "udp", "tun0\" accept"}, "\"tun0\" accept\" is not an interface name"},
        {{"10.0.0.1", 1194, "udp", "tun0 }"}, "\"tun0 }\" is not an interface name"},
        {{"10.0.0.1", 1194, "udp", "a-very-long-interface"},
         "\"a-very-long-interface\" is not an interface name"},
        // Addresses that are no one server's: each would let through far more than a server.
        {{"0.0.0.0", 1194, "udp", "tun0"}, "0.0.0.0 is the unspecified address, not a server's"},
        {{"::", 1194, "udp", "tun0"}, ":: is the unspecified address, not a server's"},
        {{"0::0", 0, "ipsec", "tun0"}, "0::0 is the unspecified address, not a server's"},
        {{"255.255.255.255", 1194, "udp", "tun0"},
         "255.255.255.255 is the broadcast address, not a server's"},
        {{"224.0.0.1", 1194, "udp", "tun0"}, "224.0.0.1 is a multicast address, not a server's"},
        {{"239.255.255.250", 1900, "udp", "tun0"},
         "239.255.255.250 is a multicast address, not a server's"},
        {{"ff02::1", 1194, "udp", "tun0"}, "ff02::1 is a multicast address, not a server's"},
        // Loopback has its own exception; as the tunnel it would make the switch look like one.
        {{"10.0.0.1", 1194, "udp", "lo"}, "the tunnel cannot be the loopback interface"},
    };
    // Both functions have to agree: no text from one and the exact reason from the other.
    for (const auto& [parameters, reason] : refused) {
        EXPECT_FALSE(killSwitchRuleText(parameters)) << reason;
        EXPECT_EQ(zephhelper::killSwitchParametersProblem(parameters), reason);
    }
    // Next to them, the nearest that are fine.
    for (const KillSwitchParameters& fine : {KillSwitchParameters{"0.0.0.1", 1194, "udp", "tun0"},
                                             {"223.255.255.255", 1194, "udp", "tun0"},
                                             {"240.0.0.1", 1194, "udp", "tun0"},
                                             {"fe80::1", 1194, "udp", "lo0"}})
        EXPECT_FALSE(zephhelper::killSwitchParametersProblem(fine)) << fine.serverAddress;
}

// A result is returned only when the parameters have to be rewritten; an empty one means they can
// be sent unchanged.
TEST(KillSwitchRules, OlderHelpersGetIpsecAsTheOnePortDialled) {
    using zephhelper::olderForm;
    // Only the protocol changes, from ipsec to udp. Composed as above, that admits UDP port 4500
    // alone, without port 500 or ESP.
    EXPECT_EQ(olderForm({"10.0.0.1", 4500, "ipsec", "tun0"}),
              (KillSwitchParameters{"10.0.0.1", 4500, "udp", "tun0"}));
    // Port 0 and the empty tunnel are carried over as they are, and udp with port 0 matches every
    // UDP port of the server.
    EXPECT_EQ(olderForm({"10.0.0.1", 0, "ipsec", ""}),
              (KillSwitchParameters{"10.0.0.1", 0, "udp", ""}));
    // Every helper reads the other protocols as they are.
    for (const char* protocol : {"udp", "tcp", "any"})
        EXPECT_FALSE(olderForm({"10.0.0.1", 1194, protocol, "tun0"})) << protocol;
}
