/*
 * Runs the same four flag combinations against countries, cities, channels and purposes, and
 * checks what an owner update does to a stored link and to one that does not exist yet. owners()
 * supplies, for each kind of owner, a function that applies an update and two that read the links
 * back; the test crosses that table with its cases. The links travel as plain pointers, so the
 * fixture keeps the records behind them until a row is finished. Expectations are given per owner
 * because the four kinds answer the same input differently.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"

using namespace zephbpc;

namespace {

// The protocol-DNS links of an updated owner differ per owner. Each owner has a stored
// inactive link to UDP and DNS 2 (api_endpoint 5, version "c1"); the owner's entry is marked
// updated and names UDP with DNS 2 (the stored link) and DNS 3 (no link yet), both with
// api_endpoint 9 and version 4.
class LinkRefreshTest : public ServiceTest {
protected:
    struct Owner {
        const char* name;
        // The fixture comes in as an argument, so a static function can build the table from
        // lambdas that capture nothing.
        std::function<void(LinkRefreshTest&, const std::string& protocols)> apply;
        std::function<ProtocolDnsPairing*(LinkRefreshTest&)> stored; // the link to DNS 2
        std::function<ProtocolDnsPairing*(LinkRefreshTest&)> added;  // the link to DNS 3
    };
    static std::vector<Owner> owners();

    // Keeps the records the links above point into alive while a row checks them.
    std::vector<std::shared_ptr<platform::objectstore::Record>> held;
    // The plain pointer stays valid until held is cleared. A null record gives a null pointer,
    // which the test catches with ASSERT_TRUE.
    template <class T> ProtocolDnsPairing* hold(std::shared_ptr<T> record) {
        held.push_back(record);
        return record.get();
    }
    // Picks the link by DNS id 3, not by age, and gives null when the list has none. L and O are
    // deduced from the member pointer, so one function searches four differently typed lists. The
    // owner must not be null, since it is dereferenced straight away.
    template <class L, class O>
    ProtocolDnsPairing* newest(const std::shared_ptr<O>& owner,
                               std::vector<std::shared_ptr<L>> O::*list) {
        held.push_back(owner);
        const auto& links = (*owner).*list;
        for (const auto& link : links)
            if (link->dns && link->dns->dnsid == 3)
                return link.get();
        return nullptr;
    }
};

std::vector<LinkRefreshTest::Owner> LinkRefreshTest::owners() {
    // The lambdas run after owners() has returned, so the counters they pass by reference need
    // static lifetime. Their totals run on from row to row and are not checked.
    static int processed = 0;
    static int failures = 0;
    return {
        {"country",
         [](LinkRefreshTest& t, const std::string& protocols) {
             t.services->countries->applyCountry(
                 entry<CountryModel>(R"({"country": "AT", "updated": true, "protocols": )" +
                                     protocols + "}"),
                 [](auto) {});
         },
         [](LinkRefreshTest& t) { return t.hold(t.link<CountryProtocolDns>("at-udp-2")); },
         [](LinkRefreshTest& t) {
             return t.newest(t.country("AT"), &Country::countryProtocolDns);
         }},
        {"city",
         [](LinkRefreshTest& t, const std::string& protocols) {
             t.services->cities->applyCity(
                 entry<CityModel>(R"({"id": 100, "updated": true, "protocols": )" + protocols +
                                  "}"),
                 processed, failures);
         },
         [](LinkRefreshTest& t) { return t.hold(t.link<CityProtocolDns>("c100-udp-2")); },
         [](LinkRefreshTest& t) { return t.newest(t.city(100), &City::cityProtocolDns); }},
        {"channel",
         [](LinkRefreshTest& t, const std::string& protocols) {
             t.services->channels->applyChannel(
                 entry<ChannelsModel>(R"({"id": 7, "updated": true, "protocols": )" + protocols +
                                      "}"),
                 processed, failures);
         },
         [](LinkRefreshTest& t) { return t.hold(t.link<ChannelProtocolDns>("ch7-udp-2")); },
         [](LinkRefreshTest& t) {
             return t.newest(ChannelsRepository().findChannel(7), &Channels::channelProtocolDns);
         }},
        {"purpose",
         [](LinkRefreshTest& t, const std::string& protocols) {
             t.services->purposes->applyPurpose(
                 entry<PurposesModel>(R"({"id": 4, "updated": true, "protocols": )" + protocols +
                                      "}"),
                 processed, failures);
         },
         [](LinkRefreshTest& t) { return t.hold(t.link<PurposeProtocolDns>("p4-udp-2")); },
         [](LinkRefreshTest& t) {
             return t.newest(PurposeRepository().findPurpose(4), &Purposes::purposeProtocolDns);
         }},
    };
}

TEST_F(LinkRefreshTest, StoredAndNewLinksPerOwner) {
    struct Expect {
        bool active;
        std::int64_t apiEndpoint;
        std::int64_t newApiEndpoint; // -1: no new link
    };
    struct Case {
        const char* name;
        std::string protocols;
        Expect country, city, channel, purpose;
    };
    // The entry for DNS 3 has no configuration_version, so its new link is expected with an empty
    // one, while the stored link takes the number 4 as the text "4".
    const std::string dns = R"([{"dns_id": 2, "api_endpoint": 9, "configuration_version": 4,
                                 FLAGS}, {"dns_id": 3, "api_endpoint": 9, FLAGS}])";
    const auto protocols = [&](const std::string& protocolFlag, const std::string& dnsFlag) {
        std::string list = dns;
        // The search starts from the beginning after each replacement, so a flag text must not
        // itself contain the placeholder or the loop would not end. The 5 is the placeholder's
        // length.
        for (auto at = list.find("FLAGS"); at != std::string::npos; at = list.find("FLAGS"))
            list.replace(at, 5, dnsFlag);
        return R"([{"protocol": "udp", )" + protocolFlag + R"(, "dns": )" + list + "}]";
    };
    // In the first two cases a purpose stands apart: its stored link keeps api_endpoint 5 and its
    // new link gets 0, though the version still becomes "4". An added protocol activates the
    // stored link of a country or city even with deleted DNS entries, but not that of a channel or
    // purpose.
    const Case cases[] = {
        {"added protocol",
         protocols(R"("added": true)", R"("deleted": true)"),
         {true, 9, 9},
         {true, 9, 9},
         {false, 9, 9},
         {false, 5, 0}},
        {"updated protocol, added DNS entries",
         protocols(R"("updated": true)", R"("added": true)"),
         {false, 9, 9},
         {false, 9, 9},
         {false, 9, 9},
         {false, 5, 0}},
        {"updated protocol, updated DNS entries",
         protocols(R"("updated": true)", R"("updated": true)"),
         {true, 9, -1},
         {true, 9, -1},
         {true, 9, -1},
         {true, 9, -1}},
        {"updated protocol, deleted DNS entries",
         protocols(R"("updated": true)", R"("deleted": true)"),
         {false, 9, -1},
         {false, 9, -1},
         {false, 9, -1},
         {false, 9, -1}},
    };
    for (const Case& c : cases) {
        // Must stay in the order of owners(), because the two lists are matched by index alone.
        const Expect* expected[] = {&c.country, &c.city, &c.channel, &c.purpose};
        int index = 0;
        for (const Owner& owner : owners()) {
            SCOPED_TRACE(std::string(c.name) + ", " + owner.name);
            const Expect& expect = *expected[index++];
            // Each row needs the starting records back. Otherwise a link to DNS 3 created in the
            // first two cases would still be found in the later ones, which expect none.
            reset();
            owner.apply(*this, c.protocols);
            const ProtocolDnsPairing* stored = owner.stored(*this);
            ASSERT_TRUE(stored);
            EXPECT_EQ(stored->active, expect.active);
            EXPECT_EQ(stored->api_endpoint, expect.apiEndpoint);
            EXPECT_EQ(stored->configuration_version, "4");
            // Reads the link a second time; the first pointer is still valid because hold() keeps
            // both records.
            EXPECT_EQ(stored->id, owner.stored(*this)->id);
            const ProtocolDnsPairing* added = owner.added(*this);
            if (expect.newApiEndpoint < 0) {
                EXPECT_FALSE(added);
            } else {
                ASSERT_TRUE(added);
                EXPECT_EQ(added->api_endpoint, expect.newApiEndpoint);
                EXPECT_TRUE(added->active);
                EXPECT_EQ(added->configuration_version, "");
            }
            // The records may go only here, after the last use of the pointers stored and added.
            held.clear();
        }
    }
}

} // namespace
