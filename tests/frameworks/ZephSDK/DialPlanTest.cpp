/*
 * Checks the decisions behind an attempt without an engine or executor: which protocols are
 * dialled in which order, which server is chosen, and which address stands for a dedicated host.
 * The first two run tables of cases through one DialPlan call each, with an empty optional as the
 * expected result where no plan or server is possible. The address test checks properties of the
 * result, not one fixed value.
 */
#include "frameworks/ZephSDK/DialPlan.h"
#include "tests/frameworks/ZephSDK/ZephSDKTestSupport.h"

using namespace zephsdk;
using namespace zephsdktest;

namespace {

// The order matters: fallback protocols are taken from this list front to back. Names must match
// exactly, so "udp" counts as unknown.
const std::vector<std::string> known{"IKEV", "IPSEC", "TCP", "UDP"};

} // namespace

TEST(DialPlan, ProtocolsFollowTheNamedOnesAndTheSwitchSetting) {
    struct Case {
        const char* name;
        std::function<void(ZephProperties&)> set;
        std::optional<std::string> lastSuccessful;
        // Empty when the properties name an unknown protocol, even if it is only a fallback.
        std::optional<std::vector<std::string>> plan;
    };
    using Plan = std::vector<std::string>;
    // Named protocols come first, and switching fills the plan up to three from the known list,
    // skipping those already in it: UDP gains IKEV and IPSEC, and TCP is left out. Without
    // switching nothing is added and repeats stay. The automatic setting has no limit of three: it
    // puts the last successful protocol first and then the other known ones.
    const std::vector<Case> cases = {
        {"no protocol", [](ZephProperties&) {}, std::nullopt, Plan{"IKEV"}},
        {"one, no switch", [](ZephProperties& p) { p.protocol = protocol("UDP"); }, std::nullopt,
         Plan{"UDP"}},
        {"one, switch",
         [](ZephProperties& p) {
             p.protocol = protocol("UDP");
             p.enableProtocolSwitch = true;
         },
         std::nullopt, Plan{"UDP", "IKEV", "IPSEC"}},
        {"the same three, no switch",
         [](ZephProperties& p) {
             p.protocol = protocol("TCP");
             p.secondaryProtocol = protocol("TCP");
             p.tertiaryProtocol = protocol("TCP");
         },
         std::nullopt, Plan{"TCP", "TCP", "TCP"}},
        {"secondary set, switch",
         [](ZephProperties& p) {
             p.protocol = protocol("TCP");
             p.secondaryProtocol = protocol("IKEV");
             p.enableProtocolSwitch = true;
         },
         std::nullopt, Plan{"TCP", "IKEV", "IPSEC"}},
        {"automatic", [](ZephProperties& p) { p.useLastSuccessfulDialedProtocol = true; }, "TCP",
         Plan{"TCP", "IKEV", "IPSEC", "UDP"}},
        {"automatic, nothing dialled yet",
         [](ZephProperties& p) { p.useLastSuccessfulDialedProtocol = true; }, std::nullopt,
         Plan{"IKEV", "IPSEC", "TCP", "UDP"}},
        {"unknown protocol", [](ZephProperties& p) { p.protocol = protocol("PPTP"); }, std::nullopt,
         std::nullopt},
        {"unknown fallback", [](ZephProperties& p) { p.tertiaryProtocol = protocol("udp"); },
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto properties = ZephProperties::initWithCountry(countryRef("DE"), nullptr);
        c.set(*properties);
        EXPECT_EQ(DialPlan::protocolsToDial(*properties, known, c.lastSuccessful), c.plan);
    }
}

TEST(DialPlan, ServerChoiceHonoursFiltersThenLatency) {
    auto a = dataCenter(1, "a.test", "10.0.0.1");
    auto b = dataCenter(2, "b.test", "10.0.0.2");
    auto c = dataCenter(3, "c.test", "10.0.0.3");
    // This server and the nameless one can't be dialled. They stand first in the list, so a choice
    // that merely took the first entry would fail.
    auto inactive = dataCenter(4, "d.test", "10.0.0.4");
    inactive->active = false;
    auto nameless = dataCenter(5, "", "");
    nameless->hostname.reset();
    nameless->ip.reset();
    // Only b and c get a latency. Server a stays unmeasured and must not count as the fastest: the
    // first case expects c with 20.
    b->latency = 30;
    c->latency = 20;
    const std::vector<std::shared_ptr<zephcore::ZephDatacenters>> all{inactive, nameless, a, b, c};
    auto filter = [](const char* nas, int value) {
        // In these cases 1 excludes the server with that identifier and 0 includes it.
        return ServerFilter::initWithNasIdentifier(nas, value);
    };

    struct Case {
        const char* name;
        std::vector<std::shared_ptr<ServerFilter>> filters;
        std::optional<std::int64_t> chosen;
        // Tells whether a filter shaped the choice, not whether one was given: including the
        // unknown nas-9 matches nothing, so the choice falls back to the lowest latency and this
        // stays false.
        bool filtered;
    };
    // Excluding nas-3 leaves b with 30 ahead of the unmeasured a. Including nas-1 picks a although
    // it has no latency, so an inclusion outweighs speed. With every usable server excluded there
    // is no choice at all.
    const std::vector<Case> cases = {
        {"lowest measured latency", {}, 3, false},
        {"excluded fastest", {filter("nas-3", 1)}, 2, true},
        {"included preferred", {filter("nas-1", 0)}, 1, true},
        {"included unknown", {filter("nas-9", 0)}, 3, false},
        {"included and excluded", {filter("nas-2", 0), filter("nas-3", 1)}, 2, true},
        {"all excluded",
         {filter("nas-1", 1), filter("nas-2", 1), filter("nas-3", 1)},
         std::nullopt,
         true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto choice = DialPlan::chooseServer(all, k.filters);
        // Stops the test on a mismatch, so that k.chosen is known to hold a value where it is read
        // below.
        ASSERT_EQ(choice.has_value(), k.chosen.has_value());
        if (choice) {
            EXPECT_EQ(choice->dataCenter->dataCenterId, *k.chosen);
            EXPECT_EQ(choice->filtered, k.filtered);
        }
    }
    // Nothing measured: the first usable one.
    a->latency = b->latency = c->latency = 0;
    // With all latencies at 0 the list order decides. The inactive and nameless servers are passed
    // over, which leaves a.
    EXPECT_EQ(DialPlan::chooseServer(all, {})->dataCenter->dataCenterId, 1);
}

// Address literals, IPv4 or IPv6, come back unchanged. A host name is turned into an IPv4 address
// that is the same on each call.
TEST(DialPlan, DedicatedHostAddresses) {
    EXPECT_EQ(DialPlan::simulatedAddress("192.0.2.4"), "192.0.2.4");
    EXPECT_EQ(DialPlan::simulatedAddress("2001:db8::1"), "2001:db8::1");
    const auto address = DialPlan::simulatedAddress("host.vpn.test");
    EXPECT_EQ(address, DialPlan::simulatedAddress("host.vpn.test"));
    unsigned a, b, c, d;
    // Must stop the test unless all four numbers were read, because the variables have no value
    // otherwise.
    ASSERT_EQ(std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d), 4) << address;
    // 198.18 and 198.19 together are the range reserved for benchmark tests, so the address
    // belongs to no public host.
    EXPECT_EQ(a, 198u);
    EXPECT_TRUE(b == 18 || b == 19);
    EXPECT_LE(c, 255u);
    // Leaves out 0 and 255, which often serve as network and broadcast addresses.
    EXPECT_TRUE(d >= 1 && d <= 254);
}
