/*
 * Checks the record repositories and their test doubles against shared tables of expected answers.
 * A row holds a call on the protocol interface and the answer it must give; runBoth plays a table
 * on the real repository first, then on the double that the container resolves, where rows marked
 * as not covered are skipped. The tests rest on one inventory from the base fixture, so the same
 * keys recur across tables, and a changed link, group or package can alter the expected answers of
 * several tests. The last test uses no table and checks what doubles do with operations they do
 * not cover.
 */
#include "tests/ZephBPC/records/InventoryFixture.h"
#include "tests/ZephBPC/records/RepositoryAnswers.h"

#include "ZephBPC/api/DIManagerMock.h"
#include "ZephBPC/records/mocks/ChannelProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/ChannelRepositoryMock.h"
#include "ZephBPC/records/mocks/CityProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/CityRepositoryMock.h"
#include "ZephBPC/records/mocks/CountryProtocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/CountryRepositoryMock.h"
#include "ZephBPC/records/mocks/DataCenterRepositoryMock.h"
#include "ZephBPC/records/mocks/DefaultAccountRepositoryMock.h"
#include "ZephBPC/records/mocks/DnsRepositoryMock.h"
#include "ZephBPC/records/mocks/GroupRepositoryMock.h"
#include "ZephBPC/records/mocks/MasterCustomAttributeRepositoryMock.h"
#include "ZephBPC/records/mocks/OvpnConfigRepositoryMock.h"
#include "ZephBPC/records/mocks/PackageRepositoryMock.h"
#include "ZephBPC/records/mocks/ProtocolsRepositoryMock.h"
#include "ZephBPC/records/mocks/PurposeProtoocolDnsRepositoryMock.h"
#include "ZephBPC/records/mocks/PurposeRepositoryMock.h"
#include "ZephBPC/records/mocks/ResellerRepositoryMock.h"
#include "ZephBPC/records/mocks/TimestampRepositoryMock.h"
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
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/ChannelsRepository.h"
#include "ZephBPC/records/repositories/CityProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CityRepository.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CountryRepository.h"
#include "ZephBPC/records/repositories/DataCenterRepository.h"
#include "ZephBPC/records/repositories/DefaultAccountRepository.h"
#include "ZephBPC/records/repositories/DnsRepository.h"
#include "ZephBPC/records/repositories/GroupRepository.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepository.h"
#include "ZephBPC/records/repositories/OvpnConfigRepository.h"
#include "ZephBPC/records/repositories/PackageRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepository.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/PurposeRepository.h"
#include "ZephBPC/records/repositories/ResellerRepository.h"
#include "ZephBPC/records/repositories/TimestampRepository.h"

using namespace zephbpc;
namespace zc = zephcore;

namespace {

// The class adds nothing to InventoryTest; it gives these tests a suite name of their own.
// GoogleTest builds a new fixture object for each TEST_F, so a test must not count on anything an
// earlier one left in the fixture's members.
class RepositoryTables : public InventoryTest {};

// Both sides of a table: the database repository on the stored inventory, and the double that
// the test container registers for the protocol, on the same inventory as mock data.
template <class Repository, class Double, class Protocol>
void runBoth(const std::vector<Row<Protocol>>& rows) {
    // The real repository goes first and gets the whole table, rows with double_ set to false
    // included. Its mismatches are therefore reported even when the check on the double further
    // down ends this function.
    Repository repository;
    // Protocol has to be spelled out: left to deduction, the rows would give the interface and the
    // second argument the concrete repository, and the conflict would not compile. Given
    // explicitly, the repository simply converts to a reference to its interface.
    runTable<Protocol>(rows, repository, false);
    const auto mock = DIManagerMock::shared().resolve<Protocol>();
    // The cast yields null both for an empty pointer and for an object of another class, so this
    // also guards the dereference in the next call. ASSERT_NE returns from runBoth only; a test
    // that calls runBoth several times goes on with its next table.
    ASSERT_NE(dynamic_cast<Double*>(mock.get()), nullptr);
    // Passing true drops the rows whose double_ is false and prefixes the trace with "double: ",
    // which tells a failure here from one of the same row on the repository.
    runTable<Protocol>(rows, *mock, true);
}

// Two kinds of lookup differ on inactive entries. Operations with a completion hide IT when asked
// for it directly, while the record lookups at the end of the table still return it. Lists taken
// from a package do not filter either: "basic" answers DE, FR and IT.
TEST_F(RepositoryTables, Countries) {
    using P = CountryRepositoryProtocol;
    // Turns a call taking a repository and a completion into the one-argument function a row
    // stores. The operation is captured by copy because the returned closure runs after list() has
    // returned. The inner lambda may capture by reference, as listed() uses it only during the
    // call; it reads the answer as soon as the operation returns, so the completion must have run
    // by then.
    auto list = [](auto operation) {
        return [operation](P& r) {
            return listed<zc::ZephCountry>([&](const auto& c) { operation(r, c); });
        };
    };
    // The slug is copied into the closure, so a row does not depend on the lifetime of the string
    // handed to one().
    auto one = [](const std::string& slug) {
        return [slug](P& r) {
            return single<zc::ZephCountry>([&](const auto& c) { r.getCountry(slug, c); });
        };
    };
    // P is named explicitly because a braced list gives the compiler nothing to deduce the row
    // type from. Keys are compared in order: protocol TCP must answer DE, FR, while package "pro"
    // with "tcp" must answer the same two as FR, DE. An empty list and no answer also differ: an
    // unknown package gives ids({}), one call with zero keys, whereas an inactive group or a group
    // that does not list the package gives nothing(), one call with no list at all.
    runBoth<CountryRepository, CountryRepositoryMock, P>({
        {"all active countries", list([](P& r, auto& c) { r.getCountries(c); }),
         ids({"DE", "FR", "SG", "NL"})},
        {"virtual", list([](P& r, auto& c) { r.getVirtualCountries(c); }), ids({"SG"})},
        {"physical", list([](P& r, auto& c) { r.getPhysicalCountries(c); }),
         ids({"DE", "FR", "NL"})},
        {"by protocol, lower case, in the database's order",
         list([](P& r, auto& c) { r.getCountriesByProtocol("udp", c); }), ids({"DE", "SG"}), false},
        {"by protocol TCP", list([](P& r, auto& c) { r.getCountriesByProtocol("TCP", c); }),
         ids({"DE", "FR"}), false},
        {"by a protocol no link names: IN []",
         list([](P& r, auto& c) { r.getCountriesByProtocol("WIREGUARD", c); }), ids({}), false},
        {"one country, lower case", one("de"), ids({"DE"}), false},
        {"an inactive country is no answer", one("it"), nothing(), false},
        {"an unknown country is no error", one("xx"), nothing(), false},
        {"of a group, in its order", list([](P& r, auto& c) { r.getCountriesByGroup("g1", c); }),
         ids({"SG", "DE", "FR"}), false},
        {"of an inactive group", list([](P& r, auto& c) { r.getCountriesByGroup("g0", c); }),
         nothing(), false},
        {"of a package", list([](P& r, auto& c) { r.getCountriesByPackage("basic", c); }),
         ids({"DE", "FR", "IT"}), false},
        {"of a package and protocol, in the package's order",
         list([](P& r, auto& c) { r.getCountriesByPackageAndProtocol("pro", "tcp", c); }),
         ids({"FR", "DE"}), false},
        {"of a package without the protocol",
         list([](P& r, auto& c) { r.getCountriesByPackageAndProtocol("basic", "tcp", c); }),
         nothing(), false},
        {"of a package within a group",
         list([](P& r, auto& c) { r.getCountriesByPackageAndGroup("pro", "g1", c); }),
         ids({"SG", "DE", "FR"}), false},
        {"of a group that does not list the package",
         list([](P& r, auto& c) { r.getCountriesByPackageAndGroup("basic", "g2", c); }), nothing(),
         false},
        {"of an unknown package",
         list([](P& r, auto& c) { r.getCountriesByPackageAndGroup("nope", "g1", c); }), ids({}),
         false},
        {"city records of a country, inactive too",
         [](P& r) { return answerOf(r.getCityRecords("de")); }, ids({"101", "102"})},
        {"city records of an unknown country",
         [](P& r) { return answerOf(r.getCityRecords("XX")); }, ids({})},
        {"an inactive city record", [](P& r) { return answerOf(r.getCityRecord(102)); },
         ids({"102"})},
        {"an unknown city record", [](P& r) { return answerOf(r.getCityRecord(999)); }, nothing()},
        {"an inactive country record", [](P& r) { return answerOf(r.getCountryRecord("it")); },
         ids({"IT"})},
    });
}

// Unlike countries and channels, a single city that is inactive (102) or unknown (999) must be
// answered with error code 7301, not with an empty answer. The record lookup in the last row still
// finds 102.
TEST_F(RepositoryTables, Cities) {
    using P = CityRepositoryProtocol;
    auto list = [](auto operation) {
        return [operation](P& r) {
            return listed<zc::ZephCity>([&](const auto& c) { operation(r, c); });
        };
    };
    // The id is a parameter passed by value and may be gone when the row runs, so the closure has
    // to hold a copy of it.
    auto one = [](std::int64_t id) {
        return
            [id](P& r) { return single<zc::ZephCity>([&](const auto& c) { r.getCity(id, c); }); };
    };
    // Mind the argument order: the combined city lookups take the protocol or the group first and
    // the package second, the reverse of the country ones. Both arguments are strings, so a swap
    // compiles. Worked through for "g1" and "basic": the group gives 301, 101, 201, the package
    // holds 101 and 201, so 301 drops out and 101, 201 remain. For "tcp" only 201 is left, since
    // city 102, which has a tcp link of its own, is inactive.
    runBoth<CityRepository, CityRepositoryMock, P>({
        {"all active cities", list([](P& r, auto& c) { r.getCities(c); }),
         ids({"101", "201", "301"})},
        {"one city", one(101), ids({"101"}), false},
        {"an inactive city is 7301", one(102), failure(7301), false},
        {"an unknown city is 7301", one(999), failure(7301), false},
        {"by protocol", list([](P& r, auto& c) { r.getCitiesByProtocol("udp", c); }), ids({"101"}),
         false},
        {"by protocol, inactive city left out",
         list([](P& r, auto& c) { r.getCitiesByProtocol("tcp", c); }), ids({"201"}), false},
        {"by country, lower case", list([](P& r, auto& c) { r.getCitiesByCountry("de", c); }),
         ids({"101"}), false},
        {"of a group", list([](P& r, auto& c) { r.getCitiesByGroup("g1", c); }),
         ids({"301", "101", "201"}), false},
        {"of a package", list([](P& r, auto& c) { r.getCitiesByPackage("basic", c); }),
         ids({"101", "201"}), false},
        {"of a package and protocol",
         list([](P& r, auto& c) { r.getCitiesByPackageAndProtocol("udp", "pro", c); }),
         ids({"101"}), false},
        {"of a package within a group, in the group's order",
         list([](P& r, auto& c) { r.getCitiesByPackageAndGroup("g1", "basic", c); }),
         ids({"101", "201"}), false},
        {"an inactive city record", [](P& r) { return answerOf(r.getCityRecord(102)); },
         ids({"102"})},
    });
}

// These repositories return records directly instead of calling a completion, so answerOf builds
// the answer from the return value and the call count is 1 by construction. A null record becomes
// nothing(), an empty vector becomes ids({}). The rows leave double_ at its default of true, so
// the doubles must give the same answers as the database.
TEST_F(RepositoryTables, ProtocolDnsLinks) {
    // The DNS number is part of the match: city 101 has udp links for 1 and 2, so asking for 3
    // finds none. Links are found whatever the state of their city, as inactive city 102 shows.
    runBoth<CityProtocolDnsRepository, CityProtocolDnsRepositoryMock,
            CityProtocolDnsRepositoryProtocol>({
        {"link of a city, protocol and DNS",
         [](auto& r) { return answerOf(r.getCityProtocolDns(101, "udp", 2)); }, ids({"101-udp-2"})},
        {"no link with that DNS",
         [](auto& r) { return answerOf(r.getCityProtocolDns(101, "udp", 3)); }, nothing()},
        {"links of a city and protocol",
         [](auto& r) { return answerOf(r.getCityProtocolDnsList(101, "udp")); },
         ids({"101-udp-1", "101-udp-2"})},
        {"a city without links",
         [](auto& r) { return answerOf(r.getCityProtocolDnsList(301, "udp")); }, ids({})},
        {"links of an inactive city",
         [](auto& r) { return answerOf(r.getCityProtocolDnsList(102, "TCP")); },
         ids({"102-tcp-1"})},
    });
    // The protocol is matched regardless of case: "UDP" with DNS 1 finds p6-udp-1, the same link
    // that the list for "udp" contains.
    runBoth<PurposeProtocolDnsRepository, PurposeProtoocolDnsRepositoryMock,
            PurposeProtocolDnsRepositoryProtocol>({
        {"link of a purpose",
         [](auto& r) { return answerOf(r.getPurposeProtocolDns(6, "UDP", 1)); }, ids({"p6-udp-1"})},
        {"links of a purpose",
         [](auto& r) { return answerOf(r.getPurposeProtocolDnsList(6, "udp")); },
         ids({"p6-udp-1", "p6-udp-2"})},
        {"a purpose without links",
         [](auto& r) { return answerOf(r.getPurposeProtocolDnsList(7, "udp")); }, ids({})},
    });
    // Country and protocol both match in either case. DE has a udp link for DNS 1 but none for 2,
    // so the second row answers nothing. The NL link carries no protocol and must stay out of a
    // list asked for by protocol, which leaves that list empty rather than missing.
    runBoth<CountryProtocolDnsRepository, CountryProtocolDnsRepositoryMock,
            CountryProtocolDnsRepositoryProtocol>({
        {"lower-case country and protocol",
         [](auto& r) { return answerOf(r.findCountryProtocolDns("de", "udp", 1)); },
         ids({"de-udp-1"})},
        {"another DNS", [](auto& r) { return answerOf(r.findCountryProtocolDns("DE", "udp", 2)); },
         nothing()},
        {"links of a country",
         [](auto& r) { return answerOf(r.findCountryProtocolDnsList("de", "tcp")); },
         ids({"de-tcp-1"})},
        {"a link without protocol never matches",
         [](auto& r) { return answerOf(r.findCountryProtocolDnsList("NL", "udp")); }, ids({})},
        {"links of an inactive country",
         [](auto& r) { return answerOf(r.findCountryProtocolDnsList("it", "UDP")); },
         ids({"it-udp-1"})},
    });
    // The udp links of channels 1 and 4 seen here are also why the channel table expects 1 and 4
    // for that protocol; channel 2 has none and gets an empty list.
    runBoth<ChannelProtocolDnsRepository, ChannelProtocolDnsRepositoryMock,
            ChannelProtocolDnsRepositoryProtocol>({
        {"link of a channel",
         [](auto& r) { return answerOf(r.findChannelProtocolDns(1, "udp", 1)); },
         ids({"ch1-udp-1"})},
        {"links of a channel",
         [](auto& r) { return answerOf(r.findChannelProtocolDnsList(4, "udp")); },
         ids({"ch4-udp-2"})},
        {"no matching link is an empty list",
         [](auto& r) { return answerOf(r.findChannelProtocolDnsList(2, "udp")); }, ids({})},
    });
}

TEST_F(RepositoryTables, DataCentresDnsAndConfigurations) {
    // The lookups by data centre return the country or city, not the centre. Centre 8 exists, as
    // the first row proves, so the empty answers for DE and city 101 come from their not listing
    // it, not from an unknown centre.
    runBoth<DataCenterRepository, DataCenterRepositoryMock, DatacentersRepositoryProtocol>({
        {"an inactive data centre", [](auto& r) { return answerOf(r.findDataCenter(8)); },
         ids({"8"})},
        {"an unknown data centre", [](auto& r) { return answerOf(r.findDataCenter(5)); },
         nothing()},
        {"a country listing it",
         [](auto& r) { return answerOf(r.findCountryWithDataCenter(7, "de")); }, ids({"DE"})},
        {"a country not listing it",
         [](auto& r) { return answerOf(r.findCountryWithDataCenter(8, "de")); }, nothing()},
        {"a city listing it", [](auto& r) { return answerOf(r.findCityWithDataCenter(7, 101)); },
         ids({"101"})},
        {"a city not listing it",
         [](auto& r) { return answerOf(r.findCityWithDataCenter(8, 101)); }, nothing()},
    });
    // Being inactive does not hide an entry from this lookup; only an identifier that is not
    // stored gives no answer.
    runBoth<DnsRepository, DnsRepositoryMock, DnsRepositoryProtocol>({
        {"an inactive entry", [](auto& r) { return answerOf(r.findDns(2)); }, ids({"2"})},
        {"an unknown entry", [](auto& r) { return answerOf(r.findDns(5)); }, nothing()},
    });
    // Version names keep their case, so "V1" does not find "v1", in contrast to country and
    // protocol codes. The protocol lookup answers a different record with its own key, o-v1-tcp,
    // rather than the version it belongs to.
    runBoth<OvpnConfigRepository, OvpnConfigRepositoryMock, OvpnConfigurationRepositoryProtocol>({
        {"a version", [](auto& r) { return answerOf(r.getOvpnConfiguration("v1")); }, ids({"v1"})},
        {"versions compare exactly", [](auto& r) { return answerOf(r.getOvpnConfiguration("V1")); },
         nothing()},
        {"the first configuration of a protocol",
         [](auto& r) { return answerOf(r.getOvpnConfigurationProtocol("v1", "tcp")); },
         ids({"o-v1-tcp"})},
        {"a protocol the version lacks",
         [](auto& r) { return answerOf(r.getOvpnConfigurationProtocol("v2", "tcp")); }, nothing()},
    });
}

// An inactive channel (3) gives a completion with neither model nor error, where the city
// repository would report an error. The record lookup still returns it.
TEST_F(RepositoryTables, Channels) {
    using P = ChannelRepositoryProtocol;
    // The adapter is written anew in this test because it fixes both the interface P and the core
    // model that listed() collects.
    auto list = [](auto operation) {
        return [operation](P& r) {
            return listed<zc::ZephChannel>([&](const auto& c) { operation(r, c); });
        };
    };
    auto one = [](std::int64_t id) {
        return [id](P& r) {
            return single<zc::ZephChannel>([&](const auto& c) { r.getChannel(id, c); });
        };
    };
    // The combined rows are intersections and can be checked by hand. Package "pro" has 2 and 4,
    // udp has 1 and 4, so both together leave 4. Group "g1" has 4, 2, 1 and "basic" does not hold
    // 4, so 2, 1 remain in the group's order. As with countries, an unknown package gives an empty
    // list, but a group that does not list the package gives no answer.
    runBoth<ChannelsRepository, ChannelRepositoryMock, P>({
        {"all active channels", list([](P& r, auto& c) { r.getChannels(c); }),
         ids({"1", "2", "4"})},
        {"one channel", one(2), ids({"2"}), false},
        {"an inactive channel is no answer", one(3), nothing(), false},
        {"by protocol", list([](P& r, auto& c) { r.getChannelsByProtocol("udp", c); }),
         ids({"1", "4"}), false},
        {"of a package", list([](P& r, auto& c) { r.getChannelsByPackage("pro", c); }),
         ids({"2", "4"}), false},
        {"of a group", list([](P& r, auto& c) { r.getChannelsByGroup("g1", c); }),
         ids({"4", "2", "1"}), false},
        {"of a package within a group, in the group's order",
         list([](P& r, auto& c) { r.getChannelsByPackageAndGroup("basic", "g1", c); }),
         ids({"2", "1"}), false},
        {"of an unknown package within a group",
         list([](P& r, auto& c) { r.getChannelsByPackageAndGroup("nope", "g1", c); }), ids({}),
         false},
        {"of a group that does not list the package",
         list([](P& r, auto& c) { r.getChannelsByPackageAndGroup("basic", "g2", c); }), nothing(),
         false},
        {"of a package tied to a lower-case protocol",
         list([](P& r, auto& c) { r.getChannelsByPackageAndProtocols("pro", "udp", c); }),
         ids({"4"}), false},
        {"an inactive channel record", [](P& r) { return answerOf(r.findChannel(3)); }, ids({"3"})},
    });
}

// The lookups named "With" return the group or package itself when it lists the given member, and
// null otherwise. The expected key is thus that of the first argument, never that of the member.
TEST_F(RepositoryTables, GroupsAndPackages) {
    using G = GroupRepositoryProtocol;
    // Matching depends on the member: country "de" is found in lower case, but package "PRO" is
    // not found although "pro" is. The udp row has to agree with the protocol table, where "g1"
    // answers TCP only.
    runBoth<GroupRepository, GroupRepositoryMock, G>({
        {"active groups",
         [](G& r) { return listed<zc::ZephGroups>([&](const auto& c) { r.getGroups(c); }); },
         ids({"g1", "g2"})},
        {"one group",
         [](G& r) { return single<zc::ZephGroups>([&](const auto& c) { r.getGroup("g1", c); }); },
         ids({"g1"}), false},
        {"an inactive group is no answer",
         [](G& r) { return single<zc::ZephGroups>([&](const auto& c) { r.getGroup("g0", c); }); },
         nothing(), false},
        {"an inactive group record", [](G& r) { return answerOf(r.findGroup("g0")); }, ids({"g0"})},
        {"with a lower-case country",
         [](G& r) { return answerOf(r.findGroupWithCountry("g1", "de")); }, ids({"g1"})},
        {"without that country", [](G& r) { return answerOf(r.findGroupWithCountry("g2", "de")); },
         nothing()},
        {"with a city", [](G& r) { return answerOf(r.findGroupWithCity("g1", 301)); }, ids({"g1"})},
        {"without that city", [](G& r) { return answerOf(r.findGroupWithCity("g1", 102)); },
         nothing()},
        {"with a channel", [](G& r) { return answerOf(r.findGroupWithChannel("g1", 4)); },
         ids({"g1"})},
        {"without that channel", [](G& r) { return answerOf(r.findGroupWithChannel("g2", 4)); },
         nothing()},
        {"with a purpose", [](G& r) { return answerOf(r.findGroupWithPurpose("g1", 6)); },
         ids({"g1"})},
        {"with a protocol", [](G& r) { return answerOf(r.findGroupWithProtocol("g1", "tcp")); },
         ids({"g1"})},
        {"without that protocol",
         [](G& r) { return answerOf(r.findGroupWithProtocol("g1", "udp")); }, nothing()},
        {"with a package", [](G& r) { return answerOf(r.findGroupWithPackage("g1", "pro")); },
         ids({"g1"})},
        {"package identifiers compare exactly",
         [](G& r) { return answerOf(r.findGroupWithPackage("g1", "PRO")); }, nothing()},
    });
    using K = PackagesRepositoryProtocol;
    // Package "basic" is found through inactive country IT, matching the country table, where the
    // package's list includes it. The list for inactive group "g0" is no answer at all, while the
    // record of inactive package "old" is still returned.
    runBoth<PackageRepository, PackageRepositoryMock, K>({
        {"active packages",
         [](K& r) { return listed<zc::ZephPackages>([&](const auto& c) { r.getPackages(c); }); },
         ids({"basic", "pro"})},
        {"one package",
         [](K& r) {
             return single<zc::ZephPackages>([&](const auto& c) { r.getPackage("pro", c); });
         },
         ids({"pro"}), false},
        {"an inactive package is no answer",
         [](K& r) {
             return single<zc::ZephPackages>([&](const auto& c) { r.getPackage("old", c); });
         },
         nothing(), false},
        {"packages of a group",
         [](K& r) {
             return listed<zc::ZephPackages>([&](const auto& c) { r.getPackagesByGroup("g1", c); });
         },
         ids({"basic", "pro"}), false},
        {"packages of an inactive group",
         [](K& r) {
             return listed<zc::ZephPackages>([&](const auto& c) { r.getPackagesByGroup("g0", c); });
         },
         nothing(), false},
        {"an inactive package record", [](K& r) { return answerOf(r.findPackage("old")); },
         ids({"old"})},
        {"with an inactive country",
         [](K& r) { return answerOf(r.findPackageWithCountry("basic", "it")); }, ids({"basic"})},
        {"with a city", [](K& r) { return answerOf(r.findPackageWithCity("pro", 301)); },
         ids({"pro"})},
        {"without that channel",
         [](K& r) { return answerOf(r.findPackageWithChannel("basic", 4)); }, nothing()},
        {"with a purpose", [](K& r) { return answerOf(r.findPackageWithPurpose("basic", 6)); },
         ids({"basic"})},
        {"without that protocol",
         [](K& r) { return answerOf(r.findPackageWithProtocol("basic", "tcp")); }, nothing()},
        {"with a protocol", [](K& r) { return answerOf(r.findPackageWithProtocol("pro", "tcp")); },
         ids({"pro"})},
    });
}

TEST_F(RepositoryTables, ProtocolsAndPurposes) {
    using P = ProtocolsRepositoryProtocol;
    auto list = [](auto operation) {
        return [operation](P& r) {
            return listed<zc::ZephProtocol>([&](const auto& c) { operation(r, c); });
        };
    };
    // Protocol keys come back in upper case whatever the case of the argument, so "udp" must
    // answer UDP. Package "pro" has UDP and TCP but "g1" has only TCP, which leaves TCP for the
    // two combined. The switch lookup is tried in both directions because UDP and TCP switch to
    // each other: mixing up the two arguments would still find a record, and only its key, that of
    // the first argument, shows the mistake.
    runBoth<ProtocolsRepository, ProtocolsRepositoryMock, P>({
        {"active protocols", list([](P& r, auto& c) { r.getProtocols(c); }), ids({"UDP", "TCP"})},
        {"one protocol, lower case",
         [](P& r) {
             return single<zc::ZephProtocol>([&](const auto& c) { r.getProtocol("udp", c); });
         },
         ids({"UDP"}), false},
        {"an inactive protocol is no answer",
         [](P& r) {
             return single<zc::ZephProtocol>([&](const auto& c) { r.getProtocol("ikev", c); });
         },
         nothing(), false},
        {"of a package", list([](P& r, auto& c) { r.getProtocolsByPackage("pro", c); }),
         ids({"UDP", "TCP"}), false},
        {"of a group", list([](P& r, auto& c) { r.getProtocolsByGroup("g1", c); }), ids({"TCP"}),
         false},
        {"of a group listing the package",
         list([](P& r, auto& c) { r.getProtocolsByPackageAndGroup("pro", "g1", c); }), ids({"TCP"}),
         false},
        {"of a group not listing the package",
         list([](P& r, auto& c) { r.getProtocolsByPackageAndGroup("basic", "g2", c); }), nothing(),
         false},
        {"an inactive protocol record", [](P& r) { return answerOf(r.findProtocol("ikev")); },
         ids({"IKEV"})},
        {"switching to another (the two switch to each other)",
         [](P& r) { return answerOf(r.findProtocolWithSwitch("udp", "tcp")); }, ids({"UDP"})},
        {"and back", [](P& r) { return answerOf(r.findProtocolWithSwitch("TCP", "udp")); },
         ids({"TCP"})},
        {"without that switch",
         [](P& r) { return answerOf(r.findProtocolWithSwitch("ikev", "udp")); }, nothing()},
    });
    // Inactive purpose 7 is still found. For purpose 6 the country only filters: the answer is the
    // purpose's own key, or nothing when the country is not listed.
    runBoth<PurposeRepository, PurposeRepositoryMock, PurposeRepositoryProtocol>({
        {"an inactive purpose", [](auto& r) { return answerOf(r.findPurpose(7)); }, ids({"7"})},
        {"with a lower-case country",
         [](auto& r) { return answerOf(r.findPurposeWithCountry(6, "de")); }, ids({"6"})},
        {"without that country",
         [](auto& r) { return answerOf(r.findPurposeWithCountry(6, "it")); }, nothing()},
    });
}

TEST_F(RepositoryTables, SingleRecords) {
    // The time stamp is read both as a record and as a core model through a completion; the two
    // must give the same number as text. The second row leaves double_ at true, so here the double
    // has to call its completion as well.
    runBoth<TimestampRepository, TimestampRepositoryMock, TimestampRepositoryProtocol>({
        {"the time stamp record", [](auto& r) { return answerOf(r.findTimestamp()); },
         ids({"1700000000"})},
        {"the time stamp",
         [](auto& r) {
             return single<zc::ZephTimestamp>([&](const auto& c) { r.getTimestamp(c); });
         },
         ids({"1700000000"})},
    });
    // The record lookup is shared by both sides, but the list through a completion is expected of
    // the database repository only.
    runBoth<ResellerRepository, ResellerRepositoryMock, ResellerRepositoryProtocol>({
        {"the reseller record", [](auto& r) { return answerOf(r.findReseller()); }, ids({"5"})},
        {"the active resellers",
         [](auto& r) {
             return listed<zc::ZephReseller>([&](const auto& c) { r.getResellers(c); });
         },
         ids({"5"}), false},
    });
    // An absent user name is a lookup in its own right, not a failure: in this inventory it finds
    // account d2, while an unknown name finds nothing.
    runBoth<DefaultAccountRepository, DefaultAccountRepositoryMock,
            DefaultAccountRepositoryProtocol>({
        {"by user name", [](auto& r) { return answerOf(r.findDefaultAccount("alice")); },
         ids({"d1"})},
        {"no user name finds the empty name",
         [](auto& r) { return answerOf(r.findDefaultAccount(std::nullopt)); }, ids({"d2"})},
        {"an unknown user", [](auto& r) { return answerOf(r.findDefaultAccount("bob")); },
         nothing()},
    });
    // An absent identifier is accepted here too, but no stored attribute matches it, so the
    // expected answer is nothing rather than a record.
    runBoth<MasterCustomAttributeRepository, MasterCustomAttributeRepositoryMock,
            MasterCustomAttributeRepositoryProtocol>({
        {"by identifier", [](auto& r) { return answerOf(r.findMasterCustomAttribute("ports")); },
         ids({"ports"})},
        {"no identifier finds the empty one",
         [](auto& r) { return answerOf(r.findMasterCustomAttribute(std::nullopt)); }, nothing()},
    });

    // The account's password comes back from the keychain, from the database and the double.
    EXPECT_EQ(DefaultAccountRepository().findDefaultAccount("alice")->vpn_password, "pw-of-alice");
    // An Answer holds keys but no other fields, so the tables cannot notice a wrong password and
    // it is read from the record here. The double is constructed directly, not resolved, and must
    // still find "alice": its data may not depend on the instance the container holds.
    EXPECT_EQ(DefaultAccountRepositoryMock().findDefaultAccount("alice")->vpn_password,
              "pw-of-alice");
}

// For an uncovered operation a double returns without running the completion, which noCall()
// expresses with a count of 0. That differs from nothing(), where the completion ran once with no
// model. This is why such rows carry false in the tables: run on the double, they would fail on
// the count alone.
TEST_F(RepositoryTables, OperationsADoubleDoesNotCoverNeverAnswer) {
    CountryRepositoryMock countries;
    EXPECT_EQ(single<zc::ZephCountry>([&](const auto& c) { countries.getCountry("de", c); }),
              noCall());
    // The completion of an insert is counted by hand, since listed() and single() only fit
    // completions that deliver core models.
    int calls = 0;
    countries.insertCountry(std::make_shared<Country>(), [&](auto) { ++calls; });
    CityRepositoryMock cities;
    EXPECT_EQ(single<zc::ZephCity>([&](const auto& c) { cities.getCity(101, c); }), noCall());
    // Checked after the other calls, so a completion run by any of them up to here would show in
    // the count.
    EXPECT_EQ(calls, 0);
    // The insert on the double must not register a pending update type either, so it has no effect
    // on that shared state.
    EXPECT_TRUE(pendingUpdateTypes().snapshot().empty());
}

} // namespace
