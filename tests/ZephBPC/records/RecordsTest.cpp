/*
 * Pins the stored form of the record classes: field names and their order, primary keys, and the
 * values of a new record. One table holds the expectations, and both tests run over it. The first
 * compares it with the class descriptors and with records in memory; the second writes a new
 * record of each class, reopens the database and compares again. A change to a model's fields or
 * defaults therefore has to be made in the table as well.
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

// One row of expectations. The field names are a single string separated by spaces, so one
// comparison covers spelling, count and order. The defaults are JSON text keyed by field name, for
// example "isVirtual" and not the mapped key "is_virtual". Fields a new record leaves unset, such
// as a city's name or a link's dns, are absent from that text, which is different from being empty
// or 0.
struct Schema {
    const os::RecordClass& recordClass;
    const char* primaryKey; // "" for none
    const char* fields;     // stored field names in order
    const char* defaults;   // dictionary form of a new record
};

// The stored schema of every record class and the values of a new record.
const Schema schemas[] = {
    {Country::descriptor(), "country",
     "modelID country name cities latitude longitude latency rank iso_code "
     "isSmartDialingSupported isVirtual acknowledgement_server dataCenters protocols "
     "custom_attributes countryProtocolDns active",
     R"({"modelID": "", "country": "", "name": "", "cities": [], "latitude": 0.0,
         "longitude": 0.0, "latency": 0, "rank": 0, "iso_code": "",
         "isSmartDialingSupported": false, "isVirtual": false, "dataCenters": [],
         "protocols": [], "custom_attributes": [], "countryProtocolDns": [], "active": true})"},
    {City::descriptor(), "cityId",
     "modelID cityId name country countryId data_centers protocols custom_attributes "
     "cityProtocolDns active",
     R"({"modelID": "", "cityId": 0, "countryId": 0, "data_centers": [], "protocols": [],
         "custom_attributes": [], "cityProtocolDns": [], "active": true})"},
    {Datacenters::descriptor(), "dataCenterId",
     "modelID dataCenterId name ip hostname custom_attributes active",
     R"({"modelID": "", "dataCenterId": 0, "custom_attributes": [], "active": true})"},
    {CountryProtocolDns::descriptor(), "id",
     "modelID id country protocols dns configuration_version multiport_supported port_number "
     "api_endpoint active",
     R"({"modelID": "", "country": "", "configuration_version": "",
         "multiport_supported": false, "port_number": 0, "api_endpoint": 0, "active": true})"},
    {CityProtocolDns::descriptor(), "id",
     "modelID id cityId protocols dns configuration_version multiport_supported port_number "
     "api_endpoint active",
     R"({"modelID": "", "cityId": 0, "configuration_version": "", "multiport_supported": false,
         "port_number": 0, "api_endpoint": 0, "active": true})"},
    {ChannelProtocolDns::descriptor(), "id",
     "modelID id channelId protocols dns configuration_version multiport_supported "
     "port_number api_endpoint active",
     R"({"modelID": "", "channelId": 0, "configuration_version": "",
         "multiport_supported": false, "port_number": 0, "api_endpoint": 0, "active": true})"},
    {PurposeProtocolDns::descriptor(), "id",
     "modelID id purposeId protocols dns configuration_version multiport_supported "
     "port_number api_endpoint active",
     R"({"modelID": "", "purposeId": 0, "configuration_version": "",
         "multiport_supported": false, "port_number": 0, "api_endpoint": 0, "active": true})"},
    {Protocols::descriptor(), "protocol",
     "modelID protocol port_number multiport_range configuration multiport_supported "
     "protocolSwitch custom_attributes dns active",
     R"({"modelID": "", "port_number": 0, "multiport_supported": false, "protocolSwitch": [],
         "custom_attributes": [], "dns": [], "active": true})"},
    {Dns::descriptor(), "dnsid", "modelID hostname type dnsid active",
     R"({"modelID": "", "dnsid": 0, "active": true})"},
    {OvpnConfiguration::descriptor(), "configuration_version",
     "modelID configuration_version protocols active",
     R"({"modelID": "", "protocols": [], "active": true})"},
    {OvpnConfigurationProtocol::descriptor(), "ovpnConfigurationId",
     "modelID ovpnConfigurationId configuration configuration_version protocols active",
     R"({"modelID": "", "ovpnConfigurationId": "", "active": true})"},
    {Channels::descriptor(), "channelId",
     "modelID channelId name protocols custom_attributes channelProtocolDns active",
     R"({"modelID": "", "channelId": 0, "protocols": [], "custom_attributes": [],
         "channelProtocolDns": [], "active": true})"},
    {Groups::descriptor(), "groupId",
     "modelID groupId name parent_group_id custom_attributes protocols channels countries "
     "packages cities purposes active",
     R"({"modelID": "", "groupId": "", "parent_group_id": "", "custom_attributes": [],
         "protocols": [], "channels": [], "countries": [], "packages": [], "cities": [],
         "purposes": [], "active": true})"},
    {Packages::descriptor(), "packageId",
     "modelID packageId name multi_login session_limit bandwidth accounts concurrent_users "
     "protocols channels countries cities purposes custom_attributes active",
     R"({"modelID": "", "packageId": "", "multi_login": "", "session_limit": "", "bandwidth": 0,
         "accounts": "", "concurrent_users": "", "protocols": [], "channels": [],
         "countries": [], "cities": [], "purposes": [], "custom_attributes": [],
         "active": true})"},
    {Purposes::descriptor(), "purposeId",
     "modelID purposeId name countries protocols custom_attributes purposeProtocolDns active",
     R"({"modelID": "", "purposeId": 0, "countries": [], "protocols": [],
         "custom_attributes": [], "purposeProtocolDns": [], "active": true})"},
    {Reseller::descriptor(), "resellerId", "modelID resellerId resellerUId active",
     R"({"modelID": "", "resellerId": 0, "resellerUId": "", "active": true})"},
    {RepoTimestamp::descriptor(), "localTimeStamp", "modelID localTimeStamp",
     R"({"modelID": "", "localTimeStamp": 0})"},
    {CustomAttributeObjects::descriptor(), "customAttributeId",
     "modelID customAttributeId masterCustomAttribute value active",
     R"({"modelID": "", "customAttributeId": "", "value": "", "active": true})"},
    {CustomAttributes::descriptor(), "", "modelID masterCustomAttributes value",
     R"({"modelID": "", "value": ""})"},
    {MasterCustomAttributes::descriptor(), "id", "modelID id attribute datatype active",
     R"({"modelID": "", "id": "", "attribute": "", "datatype": "", "active": true})"},
    {DefaultAccount::descriptor(), "id", "modelID id vpn_username vpn_password active",
     R"({"modelID": "", "active": true})"},
    {Extras::descriptor(), "id", "modelID id apiUrlJson activeUrl", R"({"modelID": "", "id": 0})"},
    {RepositoryLocalDataModel::descriptor(), "id",
     "modelID id reseller ovpn_configuration default_account custom_attributes protocols "
     "data_centers dns packages groups channels countries cities purposes timestamp",
     R"({"modelID": "", "id": 1, "ovpn_configuration": [], "default_account": [],
         "custom_attributes": [], "protocols": [], "data_centers": [], "dns": [],
         "packages": [], "groups": [], "channels": [], "countries": [], "cities": [],
         "purposes": []})"},
};

// Joins the field names in descriptor order in the format of the table's column, for example
// "modelID localTimeStamp" for RepoTimestamp. The separator is put before a name only when
// something precedes it, so there is no space at either end to upset the exact comparison.
std::string fieldNames(const os::RecordClass& cls) {
    std::string names;
    for (const os::Field& field : cls.fields())
        names += (names.empty() ? "" : " ") + field.name();
    return names;
}

// Creates a record from its descriptor alone, so the loops need no C++ type. The static cast gives
// access to toDictionary() and is valid only for classes derived from BaseRepositoryModel.
std::shared_ptr<BaseRepositoryModel> newRecord(const os::RecordClass& cls) {
    return std::static_pointer_cast<BaseRepositoryModel>(cls.create());
}

TEST(Records, SchemaPrimaryKeysAndDefaultsOfEveryClass) {
    // Catches a class that was registered with the database but has no row here. Only the numbers
    // are compared, so a row listed twice could hide a missing one.
    EXPECT_EQ(std::size(schemas), DatabaseHelper::recordClasses().size());
    for (const Schema& schema : schemas) {
        SCOPED_TRACE(schema.recordClass.name());
        EXPECT_EQ(fieldNames(schema.recordClass), schema.fields);
        // The descriptor returns null for a class without a primary key. That is turned into "" to
        // match the table, where CustomAttributes is the one such row.
        const os::Field* key = schema.recordClass.primaryKey();
        EXPECT_EQ(key ? key->name() : "", schema.primaryKey);
        // Whole objects are compared, so an unexpected extra key fails just as a missing key or a
        // wrong value does.
        EXPECT_EQ(newRecord(schema.recordClass)->toDictionary(), Json::parse(schema.defaults));
    }
    // The classes also report their key through a static function, a second way to the same
    // answer. Here a class without a key gives nullopt instead of the table's "".
    EXPECT_EQ(Dns::primaryKey(), "dnsid");
    EXPECT_EQ(OvpnConfiguration::primaryKey(), "configuration_version");
    EXPECT_EQ(CustomAttributes::primaryKey(), std::nullopt);
}

class StoredRecords : public DatabaseTest {};

// Writing and reading are separate loops, so the database is closed once, after all classes are
// written. New records have empty lists and unset references, so adding one brings in no record of
// another class, and each class must end with exactly one.
TEST_F(StoredRecords, NewRecordsReadBackWithTheirDefaultsFromTheFile) {
    for (const Schema& schema : schemas) {
        // Each class has its own transaction, so a failure can be reported with the class that
        // caused it. Some records go in with their primary key unset, such as Protocols and the
        // link classes, and the store has to accept that.
        auto error = database().write(
            [&](DatabaseTransaction& tx) { tx.add(newRecord(schema.recordClass)); });
        ASSERT_FALSE(error) << schema.recordClass.name() << ": " << error->message;
    }
    // Without this, values still held by the open connection could hide a field that never reached
    // the file.
    DatabaseHelper::closeDatabase(); // read through a new connection
    for (const Schema& schema : schemas) {
        SCOPED_TRACE(schema.recordClass.name());
        // The lookup by descriptor gives records without their concrete type, hence the cast
        // below. The reference made there stays valid because this result owns the record until
        // the end of the loop body.
        auto stored = database().objects(schema.recordClass);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored.value().size(), 1u);
        auto& record = static_cast<BaseRepositoryModel&>(*stored.value().front());
        // The expectations are the same as for records in memory, so storing may not turn an unset
        // field into an empty one: a Dns record must still come back without hostname and type.
        EXPECT_EQ(record.toDictionary(), Json::parse(schema.defaults));
    }
}

} // namespace
