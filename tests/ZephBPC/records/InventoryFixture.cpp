/*
 * Builds one small inventory as linked records and gives it to each test in two places: stored in
 * the database, and as a data model in the mock of the manager. Records are shared, not copied, so
 * the same protocol or country is reached from packages, groups and the root. Inactive records,
 * missing links and lists in differing order are mixed in on purpose-built ids, so filters and
 * ordering have something to act on. SetUp needs the base fixture's database first; TearDown must
 * break the one cycle before the records are let go.
 */
#include "tests/ZephBPC/records/InventoryFixture.h"

#include "ZephBPC/api/DIManagerMock.h"
#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/models/Reseller.h"

using namespace zephbpc;

namespace {

// Creates a record and lets the callable set its fields, so a record can be filled and used within
// one expression.
template <class T, class F> std::shared_ptr<T> make(F fill) {
    auto record = std::make_shared<T>();
    fill(*record);
    return record;
}

// Builds the record that ties an owner to a protocol and a DNS entry. The four link types keep
// their owner in differently named fields, and only the branch for L is compiled. A type not named
// in the conditions falls to the last branch and compiles only if it has a purposeId.
template <class L, class Owner>
std::shared_ptr<L> link(const char* id, Owner owner, std::shared_ptr<Protocols> protocol,
                        std::shared_ptr<Dns> dns) {
    auto l = std::make_shared<L>();
    l->id = id;
    if constexpr (std::is_same_v<L, CountryProtocolDns>)
        l->country = owner;
    else if constexpr (std::is_same_v<L, CityProtocolDns>)
        l->cityId = owner;
    else if constexpr (std::is_same_v<L, ChannelProtocolDns>)
        l->channelId = owner;
    else
        l->purposeId = owner;
    l->protocols = std::move(protocol);
    l->dns = std::move(dns);
    return l;
}

} // namespace

std::shared_ptr<RepositoryLocalDataModel> InventoryTest::inventory() {
    auto dns1 = make<Dns>([](Dns& d) { d.dnsid = 1, d.hostname = "dns1"; });
    // Inactive, but still linked from a city, a country, a channel and a purpose, so those links
    // end at a DNS entry that is switched off.
    auto dns2 = make<Dns>([](Dns& d) { d.dnsid = 2, d.active = false; });
    auto udp = make<Protocols>([](Protocols& p) { p.protocol = "UDP", p.port_number = 1194; });
    auto tcp = make<Protocols>([](Protocols& p) { p.protocol = "TCP", p.port_number = 443; });
    auto ikev = make<Protocols>([](Protocols& p) { p.protocol = "IKEV", p.active = false; });
    // Each protocol switches to the other, which makes a cycle of shared pointers. It stays alive
    // until TearDown clears the lists.
    udp->protocolSwitch = {tcp};
    tcp->protocolSwitch = {udp};
    auto dc7 = make<Datacenters>([](Datacenters& d) { d.dataCenterId = 7, d.name = "fra-1"; });
    // The only data center of city 201 and of FR, so both are active places whose data centers are
    // all inactive.
    auto dc8 = make<Datacenters>([](Datacenters& d) { d.dataCenterId = 8, d.active = false; });
    auto dc9 = make<Datacenters>([](Datacenters& d) { d.dataCenterId = 9; });

    auto city = [](std::int64_t id, const char* country, bool active) {
        return make<City>([&](City& c) { c.cityId = id, c.country = country, c.active = active; });
    };
    // Has UDP twice, once with the active and once with the inactive DNS entry, so a lookup by
    // city and protocol has two candidates.
    auto c101 = city(101, "DE", true);
    c101->data_centers = {dc7};
    c101->cityProtocolDns = {link<CityProtocolDns>("101-udp-1", 101, udp, dns1),
                             link<CityProtocolDns>("101-udp-2", 101, udp, dns2)};
    auto c201 = city(201, "FR", true);
    c201->data_centers = {dc8};
    c201->cityProtocolDns = {link<CityProtocolDns>("201-tcp-1", 201, tcp, dns1)};
    // Active, but without data centers or protocol links.
    auto c301 = city(301, "SG", true);
    // The reverse case: the city is inactive while its link leads to an active protocol and DNS
    // entry.
    auto c102 = city(102, "DE", false);
    c102->cityProtocolDns = {link<CityProtocolDns>("102-tcp-1", 102, tcp, dns1)};

    auto country = [](const char* slug, bool active, bool isVirtual) {
        return make<Country>([&](Country& c) {
            c.country = slug, c.name = slug, c.active = active, c.isVirtual = isVirtual;
        });
    };
    auto de = country("DE", true, false);
    de->dataCenters = {dc7};
    de->cities = {c101};
    de->protocols = {udp, tcp};
    de->countryProtocolDns = {link<CountryProtocolDns>("de-udp-1", "DE", udp, dns1),
                              link<CountryProtocolDns>("de-tcp-1", "DE", tcp, dns1)};
    auto fr = country("FR", true, false);
    fr->dataCenters = {dc8};
    fr->countryProtocolDns = {link<CountryProtocolDns>("fr-tcp-1", "FR", tcp, dns1)};
    // Inactive, yet listed in the package "basic", so a package's list can hold a country that is
    // switched off.
    auto it = country("IT", false, false);
    it->countryProtocolDns = {link<CountryProtocolDns>("it-udp-1", "IT", udp, dns1)};
    // The one virtual country; its single link uses the inactive DNS entry.
    auto sg = country("SG", true, true);
    sg->dataCenters = {dc9};
    sg->countryProtocolDns = {link<CountryProtocolDns>("sg-udp-2", "SG", udp, dns2)};
    // Its link has no protocol at all, so code that follows links has to cope with null there.
    auto nl = country("NL", true, false);
    nl->countryProtocolDns = {link<CountryProtocolDns>("nl-none", "NL", nullptr, dns1)};

    auto channel = [](std::int64_t id, bool active) {
        return make<Channels>([&](Channels& c) { c.channelId = id, c.active = active; });
    };
    auto ch1 = channel(1, true);
    ch1->channelProtocolDns = {link<ChannelProtocolDns>("ch1-udp-1", 1, udp, dns1)};
    auto ch2 = channel(2, true);
    ch2->channelProtocolDns = {link<ChannelProtocolDns>("ch2-tcp-1", 2, tcp, dns1)};
    auto ch3 = channel(3, false);
    auto ch4 = channel(4, true);
    ch4->channelProtocolDns = {link<ChannelProtocolDns>("ch4-udp-2", 4, udp, dns2)};

    // Refers to the same country records as the root list, not to copies, and has UDP with both
    // DNS entries.
    auto p6 = make<Purposes>([](Purposes& p) { p.purposeId = 6, p.name = "streaming"; });
    p6->countries = {de, fr};
    p6->purposeProtocolDns = {link<PurposeProtocolDns>("p6-udp-1", 6, udp, dns1),
                              link<PurposeProtocolDns>("p6-udp-2", 6, udp, dns2)};
    auto p7 = make<Purposes>([](Purposes& p) { p.purposeId = 7, p.active = false; });

    auto basic = make<Packages>([](Packages& p) { p.packageId = "basic"; });
    basic->protocols = {udp};
    basic->channels = {ch1, ch2};
    basic->countries = {de, fr, it};
    basic->cities = {c101, c201};
    basic->purposes = {p6};
    // Its countries run FR, SG, DE while the root list runs DE, FR, IT, SG, NL. A result can
    // therefore show whether it follows the package's order or the stored one.
    auto pro = make<Packages>([](Packages& p) { p.packageId = "pro"; });
    pro->protocols = {udp, tcp};
    pro->channels = {ch2, ch4};
    pro->countries = {fr, sg, de};
    pro->cities = {c201, c301, c101};
    // An inactive package that still holds an active country.
    auto old = make<Packages>([](Packages& p) { p.packageId = "old", p.active = false; });
    old->countries = {de};

    // Lists its channels, countries and cities in yet another order, and holds two packages that
    // overlap in both FR and DE, so merged results can contain duplicates.
    auto g1 = make<Groups>([](Groups& g) { g.groupId = "g1"; });
    g1->protocols = {tcp};
    g1->channels = {ch4, ch2, ch1};
    g1->countries = {sg, de, fr};
    g1->packages = {basic, pro};
    g1->cities = {c301, c101, c201};
    g1->purposes = {p6};
    // Has nothing of its own but a package, so whatever it offers must come through "pro".
    auto g2 = make<Groups>([](Groups& g) { g.groupId = "g2"; });
    g2->packages = {pro};
    auto g0 = make<Groups>([](Groups& g) { g.groupId = "g0", g.active = false; });

    // A protocol's configuration is kept per version: UDP has one under v1 and another under v2,
    // while TCP has one under v1 only.
    auto ovpn = [&](const char* id, const char* version, std::shared_ptr<Protocols> protocol) {
        return make<OvpnConfigurationProtocol>([&](OvpnConfigurationProtocol& o) {
            o.ovpnConfigurationId = id, o.configuration_version = version, o.protocols = protocol;
        });
    };
    auto v1 = make<OvpnConfiguration>([](OvpnConfiguration& c) { c.configuration_version = "v1"; });
    v1->protocols = {ovpn("o-v1-udp", "v1", udp), ovpn("o-v1-tcp", "v1", tcp)};
    auto v2 = make<OvpnConfiguration>([](OvpnConfiguration& c) { c.configuration_version = "v2"; });
    v2->protocols = {ovpn("o-v2-udp", "v2", udp)};

    // Everything hangs from this root. A record missing from these lists may still be stored
    // through a link, but not in the place its list would give it.
    auto result = std::make_shared<RepositoryLocalDataModel>();
    result->reseller =
        make<Reseller>([](Reseller& r) { r.resellerId = 5, r.resellerUId = "uid-5"; });
    result->timestamp =
        make<RepoTimestamp>([](RepoTimestamp& t) { t.localTimeStamp = 1700000000; });
    result->dns = {dns1, dns2};
    result->protocols = {udp, tcp, ikev};
    result->data_centers = {dc7, dc8, dc9};
    result->cities = {c101, c201, c301, c102};
    result->countries = {de, fr, it, sg, nl};
    result->channels = {ch1, ch2, ch4, ch3};
    result->purposes = {p6, p7};
    result->packages = {basic, pro, old};
    result->groups = {g1, g2, g0};
    result->ovpn_configuration = {v1, v2};
    // One account has a name and a password, the other an empty name and no password.
    result->default_account = {
        make<DefaultAccount>([](DefaultAccount& a) {
            a.id = "d1", a.vpn_username = "alice", a.vpn_password = "pw-of-alice";
        }),
        make<DefaultAccount>([](DefaultAccount& a) { a.id = "d2", a.vpn_username = ""; })};
    result->custom_attributes = {make<MasterCustomAttributes>([](MasterCustomAttributes& a) {
        a.id = "ports", a.attribute = "ports", a.datatype = "int";
    })};
    return result;
}

// The base SetUp comes first, since the write below needs its database. Adding the root last
// stores what no earlier list covers, such as the reseller, the time stamp, the configurations and
// the accounts.
void InventoryTest::SetUp() {
    DatabaseTest::SetUp();
    root = inventory();
    // Each list first, in the order above, so that the database keeps that order.
    auto error = database().write([&](DatabaseTransaction& tx) {
        tx.add(root->dns);
        tx.add(root->protocols);
        tx.add(root->data_centers);
        tx.add(root->cities);
        tx.add(root->countries);
        tx.add(root->channels);
        tx.add(root->purposes);
        tx.add(root->packages);
        tx.add(root->groups);
        tx.add(root);
    });
    ASSERT_FALSE(error) << error->message;
    // The mock gets a model built from the dictionary form, so it shares no records with root.
    // That form ends in spite of the UDP and TCP cycle, which is what allows the conversion here.
    DIManagerMock::shared().setMockDataList(
        zephcore::ZephLocalDataModel::fromJson(root->toDictionary()));
}

// Shared pointers in a cycle are not freed by themselves. Clearing the switch lists works because
// both protocols of the cycle are in root->protocols; one left out of that list would keep its
// links.
void InventoryTest::TearDown() {
    for (const auto& protocol : root->protocols)
        protocol->protocolSwitch.clear();
    DatabaseTest::TearDown();
}
