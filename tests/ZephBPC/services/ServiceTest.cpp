/*
 * Builds the world the service tests run in: the service graph, a small linked inventory and the
 * loop that drives table tests. SetUp() and each row of run() go through reset(), which empties
 * the database, stores the inventory again and replaces the services, so no row sees what an
 * earlier one wrote. After that run() arms the row's write fault, applies the entry and compares
 * counters, update kinds and stored state. Faults, database and pending kinds are shared state, so
 * the order of steps inside reset() and run() matters.
 */
#include "tests/ZephBPC/services/ServiceTest.h"

#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/Reseller.h"
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CityProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepository.h"
#include "ZephBPC/services/ChannelProtocolDnsService.h"
#include "ZephBPC/services/CityProtocolDnsService.h"
#include "ZephBPC/services/CountryProtocolDnsService.h"
#include "ZephBPC/services/PurposeProtocolDnsService.h"

#include <type_traits>

using namespace zephbpc;
namespace os = platform::objectstore;

// The order follows the dependencies: a service must exist before it is passed on. Building cities
// before countries, for example, would hand it a null pointer, since the members start out empty.
// Services that are passed on, such as masters and protocols, are single instances shared by their
// users.
Services::Services() {
    masters = std::make_shared<MasterCustomAttributeService>(
        std::make_shared<MasterCustomAttributeRepository>());
    dns = std::make_shared<DnsService>(std::make_shared<DnsRepository>());
    accounts =
        std::make_shared<DefaultAccountService>(std::make_shared<DefaultAccountRepository>());
    reseller = std::make_shared<ResellerService>(std::make_shared<ResellerRepository>());
    dataCenters =
        std::make_shared<DataCenterService>(std::make_shared<DataCenterRepository>(), masters);
    protocols =
        std::make_shared<ProtocolsService>(std::make_shared<ProtocolsRepository>(), masters);
    ovpn = std::make_shared<OvpnConfigService>(std::make_shared<OvpnConfigRepository>(), protocols);
    countries =
        std::make_shared<CountryService>(std::make_shared<CountryRepository>(), dataCenters,
                                         std::make_shared<CountryProtocolDnsService>(
                                             std::make_shared<CountryProtocolDnsRepository>()),
                                         protocols, dns, masters);
    cities = std::make_shared<CityService>(
        std::make_shared<CityRepository>(), dataCenters, protocols, dns,
        std::make_shared<CityProtocolDnsService>(std::make_shared<CityProtocolDnsRepository>()),
        masters, countries);
    channels =
        std::make_shared<ChannelsService>(std::make_shared<ChannelsRepository>(), protocols, dns,
                                          std::make_shared<ChannelProtocolDnsService>(
                                              std::make_shared<ChannelProtocolDnsRepository>()),
                                          masters);
    purposes =
        std::make_shared<PurposeService>(std::make_shared<PurposeRepository>(), protocols, dns,
                                         std::make_shared<PurposeProtocolDnsService>(
                                             std::make_shared<PurposeProtocolDnsRepository>()),
                                         countries, masters);
    // Packages and groups take repositories where the services above take other services; only
    // masters is shared with them.
    packages = std::make_shared<PackageService>(
        std::make_shared<PackageRepository>(), std::make_shared<CountryRepository>(),
        std::make_shared<CityRepository>(), std::make_shared<ChannelsRepository>(),
        std::make_shared<ProtocolsRepository>(), std::make_shared<PurposeRepository>(), masters);
    groups = std::make_shared<GroupService>(
        std::make_shared<GroupRepository>(), std::make_shared<CountryRepository>(),
        std::make_shared<CityRepository>(), std::make_shared<ChannelsRepository>(),
        std::make_shared<ProtocolsRepository>(), std::make_shared<PackageRepository>(),
        std::make_shared<PurposeRepository>(), masters);
}

namespace {

// Lets a record be created and filled in one expression, so that it can sit directly inside a list
// or another record's fill function.
template <class T, class F> std::shared_ptr<T> make(F fill) {
    auto record = std::make_shared<T>();
    fill(*record);
    return record;
}

std::shared_ptr<CustomAttributeObjects> attribute(const std::shared_ptr<MasterCustomAttributes>& m,
                                                  const std::string& value) {
    return make<CustomAttributeObjects>([&](CustomAttributeObjects& a) {
        // The count lives as long as the process and reset() does not restart it. One reset makes
        // five attributes, so the first gives attr-1 to attr-5 and the next attr-6 to attr-10.
        // Tests therefore cannot rely on these ids and compare the master id and value instead.
        static int made = 0;
        a.customAttributeId = "attr-" + std::to_string(++made);
        a.masterCustomAttribute = m;
        a.value = value;
    });
}

// The member pointer says which field names the owner, so one function serves all four link types.
// type_identity_t keeps `key` out of deduction: K comes from the member alone, and a literal such
// as "AT" or 100 is converted to it. Without that, "AT" would deduce a second, conflicting type.
template <class L, class K>
std::shared_ptr<L> makeLink(const std::string& id, K L::*owner, std::type_identity_t<K> key,
                            const std::shared_ptr<Protocols>& protocol,
                            const std::shared_ptr<Dns>& dns, bool active = true) {
    auto l = std::make_shared<L>();
    l->id = id;
    (*l).*owner = key;
    l->protocols = protocol;
    l->dns = dns;
    l->api_endpoint = 5;
    l->configuration_version = "c1";
    l->active = active;
    return l;
}

} // namespace

void ServiceTest::SetUp() {
    // The base set-up goes first because reset() already needs the database and the fault
    // injector.
    DatabaseTest::SetUp();
    reset();
}

void ServiceTest::reset() {
    // Disarm before writing: a fault left from an earlier row could otherwise fail one of the two
    // writes of the reset itself.
    faults->clear();
    // The write returns an error or nothing, so false means success. The empty exception list
    // removes every record, including those a test added.
    ASSERT_FALSE(database().write([](DatabaseTransaction& tx) { tx.removeAllExcept({}); }));
    auto udp = make<Protocols>([](Protocols& p) {
        p.protocol = "UDP";
        p.port_number = 1194;
    });
    auto tcp = make<Protocols>([](Protocols& p) {
        p.protocol = "TCP";
        p.port_number = 443;
    });
    auto ikev = make<Protocols>([](Protocols& p) {
        p.protocol = "IKEV";
        p.port_number = 500;
    });
    // Mind the index when linking: dns[0] is DNS 1, and likewise dcs[0] below is data centre 10.
    std::vector<std::shared_ptr<Dns>> dns;
    for (int id : {1, 2, 3})
        dns.push_back(make<Dns>([&](Dns& d) {
            d.dnsid = id;
            d.hostname = "dns" + std::to_string(id) + ".example";
        }));
    std::vector<std::shared_ptr<Datacenters>> dcs;
    for (int id : {10, 11, 12})
        dcs.push_back(make<Datacenters>([&](Datacenters& d) {
            d.dataCenterId = id;
            d.name = "dc" + std::to_string(id);
        }));
    auto m1 = make<MasterCustomAttributes>([](MasterCustomAttributes& m) {
        m.id = "m1";
        m.attribute = "speed";
    });
    auto m2 = make<MasterCustomAttributes>([](MasterCustomAttributes& m) {
        m.id = "m2";
        m.attribute = "load";
    });
    auto at = make<Country>([&](Country& c) {
        c.country = "AT";
        c.name = "Austria";
        c.rank = 3;
        c.dataCenters = {dcs[0]};
        c.custom_attributes = {attribute(m1, "1")};
        c.protocols = {udp};
        // One active and one inactive link under the same protocol, so tests can tell the two
        // states apart. City, channel and purpose below follow the same pattern with link records
        // of their own.
        c.countryProtocolDns = {
            makeLink("at-udp-1", &CountryProtocolDns::country, "AT", udp, dns[0]),
            makeLink("at-udp-2", &CountryProtocolDns::country, "AT", udp, dns[1], false)};
    });
    auto vienna = make<City>([&](City& c) {
        c.cityId = 100;
        c.name = "Vienna";
        // The city names its country by code, not by pointer, so the country can own the city
        // without a reference cycle.
        c.country = "AT";
        c.data_centers = {dcs[0]};
        c.custom_attributes = {attribute(m1, "1")};
        c.protocols = {udp};
        c.cityProtocolDns = {
            makeLink<CityProtocolDns>("c100-udp-1", &CityProtocolDns::cityId, 100, udp, dns[0]),
            makeLink<CityProtocolDns>("c100-udp-2", &CityProtocolDns::cityId, 100, udp, dns[1],
                                      false)};
    });
    // Set here because the city is built after the country; it must happen before the store below,
    // which reaches the city through this list.
    at->cities = {vienna};
    auto stream = make<Channels>([&](Channels& c) {
        c.channelId = 7;
        c.name = "stream";
        c.custom_attributes = {attribute(m1, "1")};
        c.protocols = {udp};
        c.channelProtocolDns = {
            makeLink<ChannelProtocolDns>("ch7-udp-1", &ChannelProtocolDns::channelId, 7, udp,
                                         dns[0]),
            makeLink<ChannelProtocolDns>("ch7-udp-2", &ChannelProtocolDns::channelId, 7, udp,
                                         dns[1], false)};
    });
    auto gaming = make<Purposes>([&](Purposes& p) {
        p.purposeId = 4;
        p.name = "gaming";
        p.countries = {at};
        p.custom_attributes = {attribute(m1, "1")};
        p.protocols = {udp};
        p.purposeProtocolDns = {
            makeLink<PurposeProtocolDns>("p4-udp-1", &PurposeProtocolDns::purposeId, 4, udp,
                                         dns[0]),
            makeLink<PurposeProtocolDns>("p4-udp-2", &PurposeProtocolDns::purposeId, 4, udp, dns[1],
                                         false)};
    });
    auto basic = make<Packages>([&](Packages& p) {
        p.packageId = "basic";
        p.name = "Basic";
        p.protocols = {udp};
        p.channels = {stream};
        p.countries = {at};
        p.cities = {vienna};
        p.purposes = {gaming};
        p.custom_attributes = {attribute(m1, "1")};
    });
    auto g1 = make<Groups>([&](Groups& g) {
        g.groupId = "g1";
        g.name = "Group";
        g.parent_group_id = "g0";
        g.protocols = {udp};
        g.channels = {stream};
        g.countries = {at};
        g.cities = {vienna};
        g.purposes = {gaming};
        g.packages = {basic};
    });
    auto v1 = make<OvpnConfiguration>([&](OvpnConfiguration& c) {
        c.configuration_version = "v1";
        c.protocols = {make<OvpnConfigurationProtocol>([&](OvpnConfigurationProtocol& l) {
            // The version is repeated on the link and has to match the configuration that holds
            // it.
            l.ovpnConfigurationId = "ov-udp";
            l.configuration = "old text";
            l.configuration_version = "v1";
            l.protocols = udp;
        })};
    });
    auto alice = make<DefaultAccount>([](DefaultAccount& a) {
        a.id = "acc-1";
        a.vpn_username = "alice";
        a.vpn_password = "secret";
    });
    auto reseller = make<Reseller>([](Reseller& r) {
        r.resellerId = 7;
        r.resellerUId = "uid-7";
    });
    // Only starting points are listed; records they refer to are stored along with them. DNS 1 and
    // 2, data centre 10, m1 and city 100 thus come in through AT. TCP, IKEV, DNS 3, data centres
    // 11 and 12 and m2 are used by no other record, so they would be missing if they were not
    // named here.
    store(std::vector<os::RecordPtr>{udp, tcp, ikev, dns[2], dcs[1], dcs[2], m2, at, stream, gaming,
                                     basic, g1, v1, alice, reseller});
    // The pending kinds live outside the services, so new services alone would not clear them and
    // the next row would see the kinds of the last one.
    pendingUpdateTypes().clear();
    // Replaced last, so that whatever the old services held is gone before the next entry is
    // applied.
    services = std::make_unique<Services>();
}

std::shared_ptr<Country> ServiceTest::country(const std::string& code) {
    return CountryRepository().getCountryRecord(code);
}

std::shared_ptr<City> ServiceTest::city(std::int64_t cityId) {
    return CityRepository().getCityRecord(cityId);
}

// Gaps stay visible as text: an inactive object with neither master nor value becomes "-=(none)
// off".
std::vector<std::string>
ServiceTest::attributes(const std::vector<std::shared_ptr<CustomAttributeObjects>>& objects) {
    std::vector<std::string> described;
    for (const auto& object : objects) {
        std::string text = object->masterCustomAttribute ? object->masterCustomAttribute->id : "-";
        text += "=" + object->value.value_or("(none)");
        if (!object->active)
            text += " off";
        described.push_back(text);
    }
    return described;
}

void ServiceTest::run(const std::vector<Row>& rows, const Apply& apply) {
    for (const Row& row : rows) {
        // Adds the row's name to failure messages, since all rows share the same expectation lines
        // below.
        SCOPED_TRACE(row.name);
        reset();
        // Has to follow reset(), which clears armed faults. Counting also starts here, so failAt 1
        // means the first commit made by the entry and not one made while storing the inventory.
        if (row.failAt)
            failWrite(row.failAt);
        int processed = 0;
        int failures = 0;
        apply(row.entry, processed, failures);
        EXPECT_EQ(processed, row.processed);
        EXPECT_EQ(failures, row.failures);
        // Compares whole lists, so the order and number of the kinds count too.
        EXPECT_EQ(kinds(), row.kinds);
        // A row may leave the check out; calling an empty std::function would throw.
        if (row.then)
            row.then();
    }
}
