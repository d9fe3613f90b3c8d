/*
 * Checks the mapping between JSON and record objects in both directions, then what becomes of
 * mapped records in the database. A table with one JSON sample per record class drives a generic
 * round trip; the tests after it pin down cases the table can't show, such as similar keys,
 * repeated mapping onto one record, the order of mapping and list conversion. Only the last test
 * needs a database: it shows that records with equal primary keys stay separate in memory and
 * merge when they are stored.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/ListTransform.h"
#include "ZephBPC/records/RecordMapper.h"
#include "ZephBPC/records/models/ChannelProtocolDns.h"
#include "ZephBPC/records/models/Channels.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/CustomAttributeObjects.h"
#include "ZephBPC/records/models/CustomAttributes.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/MasterCustomAttributes.h"
#include "ZephBPC/records/models/OvpnConfiguration.h"
#include "ZephBPC/records/models/OvpnConfigurationProtocol.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"
#include "ZephBPC/records/models/Reseller.h"

using namespace zephbpc;
namespace os = platform::objectstore;
using platform::json::Json;
using testing::ElementsAre;

namespace {

// Pairs a class descriptor with JSON text, so one loop can test classes whose C++ types it never
// names. The descriptor is held by reference and must outlive the table.
struct Sample {
    const os::RecordClass& recordClass;
    const char* json; // every key the class maps, plus a "modelID" it must not read
};

// Top-level scalars differ from the defaults of a new record, for example "active" is false and
// the root's "id" is 2 instead of 1. A key the mapper failed to read would therefore come back
// with the wrong value. Keep this in mind when adding a key. An empty list equals its default, so
// it only proves that the key is written.
const Sample samples[] = {
    {Country::descriptor(),
     R"({"modelID": "m", "country": "DE", "name": "Germany", "cities": [{"cityId": 1}],
         "latitude": 51.5, "longitude": 10.25, "latency": 12, "rank": 3, "iso_code": "DEU",
         "isSmartDialingSupported": true, "is_virtual": true, "acknowledgement_server": "ack",
         "dataCenters": [{"dataCenterId": 7}, {"dataCenterId": 8}],
         "protocols": [{"protocol": "UDP"}], "custom_attributes": [{"customAttributeId": "c"}],
         "countryProtocolDns": [{"id": "l"}], "active": false})"},
    {City::descriptor(),
     R"({"modelID": "m", "cityId": 9, "name": "Berlin", "country": "DE", "countryId": 4,
         "data_centers": [{"dataCenterId": 7}], "protocols": [{"protocol": "TCP"}],
         "custom_attributes": [], "cityProtocolDns": [{"id": "l"}], "active": false})"},
    {Datacenters::descriptor(),
     R"({"modelID": "m", "dataCenterId": 7, "name": "fra-1", "ip": "10.0.0.1",
         "hostname": "fra1.example", "custom_attributes": [{"customAttributeId": "c"}],
         "active": false})"},
    {CountryProtocolDns::descriptor(),
     R"({"modelID": "m", "id": "l", "country": "DE", "protocols": {"protocol": "UDP"},
         "dns": {"dnsid": 3}, "configuration_version": "v2", "multiport_supported": true,
         "port_number": 1194, "api_endpoint": 5, "active": false})"},
    {CityProtocolDns::descriptor(),
     R"({"modelID": "m", "id": "l", "cityId": 9, "protocols": {"protocol": "UDP"},
         "dns": {"dnsid": 3}, "configuration_version": "v2", "multiport_supported": true,
         "port_number": 1194, "api_endpoint": 5, "active": false})"},
    {ChannelProtocolDns::descriptor(),
     R"({"modelID": "m", "id": "l", "channelId": 2, "protocols": {"protocol": "UDP"},
         "dns": {"dnsid": 3}, "configuration_version": "v2", "multiport_supported": true,
         "port_number": 1194, "api_endpoint": 5, "active": false})"},
    {PurposeProtocolDns::descriptor(),
     R"({"modelID": "m", "id": "l", "purposeId": 6, "protocols": {"protocol": "UDP"},
         "dns": {"dnsid": 3}, "configuration_version": "v2", "multiport_supported": true,
         "port_number": 1194, "api_endpoint": 5, "active": false})"},
    {Protocols::descriptor(),
     R"({"modelID": "m", "protocol": "UDP", "port_number": 1194, "multiport_range": "1-9",
         "configuration": "conf", "multiport_supported": true,
         "protocolSwitch": [{"protocol": "TCP"}], "custom_attributes": [],
         "dns": [{"dnsid": 3}], "active": false})"},
    {Dns::descriptor(),
     R"({"modelID": "m", "hostname": "dns.example", "type": "A", "dnsid": 3, "active": false})"},
    {OvpnConfiguration::descriptor(),
     R"({"modelID": "m", "configuration_version": "v2",
         "protocols": [{"ovpnConfigurationId": "o1"}, {"ovpnConfigurationId": "o2"}],
         "active": false})"},
    {OvpnConfigurationProtocol::descriptor(),
     R"({"modelID": "m", "ovpnConfigurationId": "o1", "configuration": "client",
         "configuration_version": "v2", "protocols": {"protocol": "UDP"}, "active": false})"},
    {Channels::descriptor(),
     R"({"modelID": "m", "channelId": 2, "name": "stream", "protocols": [{"protocol": "UDP"}],
         "custom_attributes": [], "channelProtocolDns": [{"id": "l"}], "active": false})"},
    {Groups::descriptor(),
     R"({"modelID": "m", "groupId": "g", "name": "Group", "parent_group_id": "p",
         "custom_attributes": [], "protocols": [{"protocol": "UDP"}],
         "channels": [{"channelId": 2}], "countries": [{"country": "DE"}],
         "packages": [{"packageId": "k"}], "cities": [{"cityId": 9}],
         "purposes": [{"purposeId": 6}], "active": false})"},
    {Packages::descriptor(),
     R"({"modelID": "m", "packageId": "k", "name": "Pack", "multi_login": "1",
         "session_limit": "2", "bandwidth": 100, "accounts": "3", "concurrent_users": "4",
         "protocols": [], "channels": [{"channelId": 2}], "countries": [{"country": "DE"}],
         "cities": [{"cityId": 9}], "purposes": [{"purposeId": 6}],
         "custom_attributes": [{"customAttributeId": "c"}], "active": false})"},
    {Purposes::descriptor(),
     R"({"modelID": "m", "purposeId": 6, "name": "streaming", "countries": [{"country": "DE"}],
         "protocols": [{"protocol": "UDP"}], "custom_attributes": [{"customAttributeId": "c"}],
         "purposeProtocolDns": [{"id": "l"}], "active": false})"},
    {Reseller::descriptor(),
     R"({"modelID": "m", "resellerId": 5, "resellerUId": "uid", "active": false})"},
    {RepoTimestamp::descriptor(), R"({"modelID": "m", "localTimeStamp": 1700000000})"},
    {CustomAttributeObjects::descriptor(),
     R"({"modelID": "m", "customAttributeId": "c", "masterCustomAttribute": {"id": "a"},
         "value": "42", "active": false})"},
    {CustomAttributes::descriptor(),
     R"({"modelID": "m", "masterCustomAttributes": {"id": "a"}, "value": "42"})"},
    {MasterCustomAttributes::descriptor(),
     R"({"modelID": "m", "id": "a", "attribute": "ports", "datatype": "int", "active": false})"},
    {DefaultAccount::descriptor(),
     R"({"modelID": "m", "id": "d", "vpn_username": "user", "vpn_password": "secret",
         "active": false})"},
    {Extras::descriptor(),
     R"({"modelID": "m", "id": 1, "apiUrlJson": "{}", "activeUrl": "https://api"})"},
    {RepositoryLocalDataModel::descriptor(),
     R"({"modelID": "m", "id": 2, "reseller": {"resellerId": 5},
         "ovpn_configuration": [{"configuration_version": "v2"}],
         "default_account": [{"id": "d"}], "custom_attributes": [{"id": "a"}],
         "protocols": [{"protocol": "UDP"}], "data_centers": [{"dataCenterId": 7}],
         "dns": [{"dnsid": 3}], "packages": [{"packageId": "k"}], "groups": [{"groupId": "g"}],
         "channels": [{"channelId": 2}], "countries": [{"country": "DE"}],
         "cities": [{"cityId": 9}], "purposes": [{"purposeId": 6}],
         "timestamp": {"localTimeStamp": 1}})"},
};

// Each sample goes from JSON to a record and back, and the result is compared with the input key
// by key. A new mapped key has to be added to its class's sample, or the size check fails.
TEST(RecordMapping, EveryClassMapsEachKeyBothWaysAndNeverModelID) {
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.recordClass.name());
        Json input = Json::parse(sample.json);
        // make() is given only a descriptor here, so the result is cast to the common base to
        // reach modelID. The static cast is valid only while each class in the table derives from
        // BaseRepositoryModel.
        auto record = std::static_pointer_cast<BaseRepositoryModel>(
            recordMapper().make(sample.recordClass, input));
        // The input held "m", so the empty value shows that the key was ignored on reading.
        EXPECT_EQ(record->modelID, "");
        const Json output = recordMapper().toJson(*record);
        // Erased before the sizes are compared, since the output must not have it. The Dns sample
        // has five keys, so four must come back.
        input.erase("modelID");
        // Equal sizes, together with the check below that each input key is present, make the two
        // key sets identical.
        EXPECT_EQ(output.size(), input.size()); // no key more, no key less, no "modelID"
        for (const auto& [key, value] : input.items()) {
            SCOPED_TRACE(key);
            // A fatal check, because output is const and indexing a const object with a missing
            // key is undefined. It ends the whole test, so the remaining samples are not looked
            // at.
            ASSERT_TRUE(output.contains(key));
            // Nested values are compared by count or kind only, because a nested record is written
            // with its defaults added: in the ListTransform test below, {"dnsid": 1} comes back
            // with "active": true.
            if (value.is_array())
                EXPECT_EQ(output[key].size(), value.size());
            else if (value.is_object())
                EXPECT_TRUE(output[key].is_object());
            else
                EXPECT_EQ(output[key], value);
        }
    }
}

TEST(RecordMapping, KeysThatDifferFromTheirFieldOrSiblings) {
    // Both spellings are given with opposite values, so the result tells which of them was read.
    const auto country = recordMapper().make<Country>(
        Json::parse(R"({"is_virtual": true, "isVirtual": false, "data_centers": [{}]})"));
    EXPECT_TRUE(country->isVirtual);           // read from "is_virtual" only
    EXPECT_TRUE(country->dataCenters.empty()); // a country reads "dataCenters" only
    // The dictionary form uses the field name "isVirtual", while mapped JSON uses "is_virtual", as
    // the country sample above requires. The two forms can't be exchanged for this field.
    EXPECT_EQ(country->toDictionary()["isVirtual"], true);
    EXPECT_FALSE(country->toDictionary().contains("is_virtual"));

    // The reverse of the country: a city reads "data_centers" and ignores "dataCenters".
    const auto city = recordMapper().make<City>(Json::parse(R"({"dataCenters": [{}]})"));
    EXPECT_TRUE(city->data_centers.empty());

    // The two attribute classes differ by one letter: CustomAttributeObjects reads the singular
    // key and CustomAttributes the plural one. Each is given the other's key, so both references
    // stay null.
    const auto objects = recordMapper().make<CustomAttributeObjects>(
        Json::parse(R"({"masterCustomAttributes": {"id": "a"}})"));
    EXPECT_EQ(objects->masterCustomAttribute, nullptr);
    const auto attributes = recordMapper().make<CustomAttributes>(
        Json::parse(R"({"masterCustomAttribute": {"id": "a"}})"));
    EXPECT_EQ(attributes->masterCustomAttributes, nullptr);

    // "protocols" is a single object in this class, although OvpnConfiguration uses the same key
    // for a list. The input is nested two levels deep to show that mapping goes on through the
    // object into its own list.
    const auto ovpn = recordMapper().make<OvpnConfigurationProtocol>(
        Json::parse(R"({"protocols": {"protocol": "UDP", "port_number": 1194,
                                      "protocolSwitch": [{"protocol": "TCP"}]}})"));
    ASSERT_NE(ovpn->protocols, nullptr);
    EXPECT_EQ(ovpn->protocols->port_number, 1194);
    ASSERT_EQ(ovpn->protocols->protocolSwitch.size(), 1u);
    EXPECT_EQ(ovpn->protocols->protocolSwitch[0]->protocol, "TCP");
}

// map() updates an existing record, unlike make(), which creates one. Mapping [C] onto [A, B] must
// leave one entry, not three, so a repeated load doesn't pile up old entries.
TEST(RecordMapping, ListsAreReplacedNotExtended) {
    auto group = recordMapper().make<Groups>(
        Json::parse(R"({"countries": [{"country": "A"}, {"country": "B"}]})"));
    recordMapper().map(*group, Json::parse(R"({"countries": [{"country": "C"}]})"));
    ASSERT_EQ(group->countries.size(), 1u);
    EXPECT_EQ(group->countries[0]->country, "C");

    // A value that is no array leaves the list as it was; an empty array empties it.
    recordMapper().map(*group, Json::parse(R"({"countries": {"country": "D"}})"));
    recordMapper().map(*group, Json::parse(R"({"countries": null})"));
    // Checked after both calls, so it would show if the object had been added as an entry or if
    // null had cleared the list.
    ASSERT_EQ(group->countries.size(), 1u);
    recordMapper().map(*group, Json::parse(R"({"countries": []})"));
    EXPECT_TRUE(group->countries.empty());
}

// Each nested record carries one scalar with a name of its own, which marks when its list was
// mapped: "iso_code" stands for countries, "multiport_range" for protocols,
// "configuration_version" for the links and "customAttributeId" for the custom attributes. The
// input names its keys in exactly the reverse of the expected order, so the order can't come from
// the text. It isn't the stored field order either, where custom_attributes precedes
// purposeProtocolDns.
TEST(RecordMapping, PurposesMapTheirLinksBeforeTheirCustomAttributes) {
    std::vector<std::string> order;
    // The callback sees scalar values of the outer and the nested records, but not the lists
    // themselves, so list names never appear in the expected order. It returns the converted value
    // so that mapping can go on, and it holds the vector by reference, so the vector must outlive
    // the mapper.
    const os::JsonMapper recording([&](const os::Field& field, const Json& value) {
        order.push_back(field.name());
        return os::lenientJsonValue(field, value);
    });
    recording.make<Purposes>(Json::parse(R"({
        "active": true, "custom_attributes": [{"customAttributeId": "c"}],
        "purposeProtocolDns": [{"configuration_version": "v"}],
        "protocols": [{"multiport_range": "r"}], "countries": [{"iso_code": "i"}],
        "name": "n", "purposeId": 1})"));
    EXPECT_THAT(order, ElementsAre("purposeId", "name", "iso_code", "multiport_range",
                                   "configuration_version", "customAttributeId", "active"));
}

TEST(ListTransform, ConvertsArraysAndListsInOrder) {
    const ListTransform<Dns> transform;
    // An entry that is not an object is dropped without failing the list: four entries give three
    // records, and the record with dnsid 3 moves up to index 2.
    auto list = transform.transformFromJSON(
        Json::parse(R"([{"dnsid": 1}, {"dnsid": 2}, "skipped", {"dnsid": 3}])"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0]->dnsid, 1);
    EXPECT_EQ((*list)[2]->dnsid, 3);
    // A missing value and a value that is no array both give nullopt, which callers can tell apart
    // from an empty list.
    EXPECT_EQ(transform.transformFromJSON(std::nullopt), std::nullopt);
    EXPECT_EQ(transform.transformFromJSON(Json::parse(R"({"dnsid": 1})")), std::nullopt);

    // In this direction too, an empty list becomes an empty array and only a missing list stays
    // missing.
    EXPECT_EQ(transform.transformToJSON(std::vector<std::shared_ptr<Dns>>{}), Json::array());
    EXPECT_EQ(transform.transformToJSON(std::nullopt), std::nullopt);
    // The round trip adds the default "active", while the unset hostname and type are left out.
    EXPECT_EQ(transform.transformToJSON(*list),
              Json::parse(R"([{"dnsid": 1, "active": true}, {"dnsid": 2, "active": true},
                              {"dnsid": 3, "active": true}])"));
}

class StoredMapping : public DatabaseTest {};

// Uniqueness is a matter of the store: the mapper builds a new record for each JSON object and
// doesn't look for an earlier one with the same key.
TEST_F(StoredMapping, RecordsWithEqualKeysEndAsOneStoredRecord) {
    // The same country under two purposes is two records in memory and one stored record.
    auto root = recordMapper().make<RepositoryLocalDataModel>(Json::parse(R"({"purposes": [
        {"purposeId": 1, "countries": [{"country": "DE", "name": "first"}]},
        {"purposeId": 2, "countries": [{"country": "DE", "name": "second"}]}]})"));
    EXPECT_NE(root->purposes[0]->countries[0], root->purposes[1]->countries[0]);
    // One root is enough, since the countries are reached through its purposes.
    store(root);
    auto countries = database().objects<Country>();
    ASSERT_TRUE(countries);
    ASSERT_EQ(countries.value().size(), 1u);
    EXPECT_EQ(countries.value()[0]->name, "second"); // the one reached last wins

    // Two configuration protocols left at their defaults share the empty key.
    store(std::vector{std::make_shared<OvpnConfigurationProtocol>(),
                      std::make_shared<OvpnConfigurationProtocol>()});
    auto configurations = database().objects<OvpnConfigurationProtocol>();
    ASSERT_TRUE(configurations);
    ASSERT_EQ(configurations.value().size(), 1u);
    // The second record replaced the first under the shared key; storing it was not an error.
    EXPECT_EQ(configurations.value()[0]->ovpnConfigurationId, "");
}

} // namespace
