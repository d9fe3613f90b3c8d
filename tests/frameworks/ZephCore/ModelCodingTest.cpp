/*
 * Checks how the model classes are read from JSON, encoded, written straight to text and copied.
 * The template model<T>() wraps one class into functions that take Json, and models() files them
 * under the class name, so tables of documents can choose a class by string. documents[] supplies
 * one full record per registered class for the round-trip test. Further tests cover defaults, type
 * errors with the path of the offending key, null links and list elements, and the independence of
 * copies. The copy failure hook is global state, so the test that sets it clears it again.
 */
#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ZephLocalDataModel.h"
#include "frameworks/ZephCore/ZephLocation.h"
#include "platform/json/FileDump.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"
#include "tests/support/WrittenText.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

using namespace zephcore;
using platform::json::DecodeError;
using platform::json::Json;

namespace {

// A model as written straight to text, and as its encoding dumped.
struct Texts {
    // The two are compared byte for byte, so texts() has to pass the same indent, 2, to the writer
    // and to the dump.
    std::string written;
    std::string dumped;
};

template <class T> Texts texts(const T& model) {
    return {testsupport::writtenText([&](std::FILE* file) {
                platform::json::JsonWriter writer(file, 2);
                model.writeJson(writer);
            }),
            testsupport::writtenText(
                [&](std::FILE* file) { platform::json::dumpTo(file, model.toJson(), 2); })};
}

// One model class seen through its JSON coding.
struct Model {
    // Taking and returning Json hides the class, so that unrelated types fit into one map. A
    // DecodeError from fromJson passes through to the caller.
    std::function<Json(const Json&)> decodeEncode;
    // Encodes the copy and not the original, so a field that copyObject() forgets shows up as a
    // difference in the JSON.
    std::function<Json(const Json&)> decodeCopyEncode;
    std::function<Texts(const Json&)> decodeWrite;
};

// The copying function uses the result of copyObject() unchecked, and that is null while the copy
// hook refuses the class, so it must not be called with such a hook set.
template <class T> Model model() {
    return {[](const Json& json) { return T::fromJson(json)->toJson(); },
            [](const Json& json) { return T::fromJson(json)->copyObject()->toJson(); },
            [](const Json& json) { return texts(*T::fromJson(json)); }};
}

const std::map<std::string, Model>& models() {
    // Built on first use and then shared. A class added here also needs an entry in documents[],
    // because the round-trip test compares the number of classes on both sides. Looking up an
    // unknown name with at() throws.
    static const std::map<std::string, Model> all = {
        {"ZephCountry", model<ZephCountry>()},
        {"ZephCity", model<ZephCity>()},
        {"ZephDatacenters", model<ZephDatacenters>()},
        {"ZephProtocol", model<ZephProtocol>()},
        {"ZephDns", model<ZephDns>()},
        {"ZephCountryProtocolDns", model<ZephCountryProtocolDns>()},
        {"ZephCityProtocolDns", model<ZephCityProtocolDns>()},
        {"ZephChannelProtocolDns", model<ZephChannelProtocolDns>()},
        {"ZephPurposeProtocolDns", model<ZephPurposeProtocolDns>()},
        {"ZephChannel", model<ZephChannel>()},
        {"ZephPurposes", model<ZephPurposes>()},
        {"ZephPackages", model<ZephPackages>()},
        {"ZephGroups", model<ZephGroups>()},
        {"ZephReseller", model<ZephReseller>()},
        {"ZephTimestamp", model<ZephTimestamp>()},
        {"ZephDefaultAccount", model<ZephDefaultAccount>()},
        {"ZephMasterCustomAttributes", model<ZephMasterCustomAttributes>()},
        {"ZephCustomAttributeObjects", model<ZephCustomAttributeObjects>()},
        {"ZephOvpnConfiguration", model<ZephOvpnConfiguration>()},
        {"ZephOvpnConfigurationProtocol", model<ZephOvpnConfigurationProtocol>()},
        {"ZephLocalDataModel", model<ZephLocalDataModel>()},
        {"ZephLocation", model<ZephLocation>()},
        {"Server", model<Server>()},
        {"AccessTokenModel", model<AccessTokenModel>()},
    };
    return all;
}

// True when every key and value of `expected` is in `actual` (lists element by element).
::testing::AssertionResult contains(const Json& actual, const Json& expected,
                                    const std::string& path = "") {
    // A one-way check: keys that only `actual` has are accepted, since the encoder adds defaults.
    // A nested reseller given with just resellerId and resellerUId comes back with "active":true
    // as well.
    if (expected.is_object()) {
        if (!actual.is_object())
            return ::testing::AssertionFailure() << path << ": not an object: " << actual;
        for (const auto& [key, value] : expected.items()) {
            if (!actual.contains(key))
                return ::testing::AssertionFailure() << path << "." << key << " missing";
            // A failure is returned unchanged from the depth where it arose, so the message names
            // the exact spot, such as .cities[0].name.
            if (auto r = contains(actual[key], value, path + "." + key); !r)
                return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (expected.is_array()) {
        // Lists are stricter than objects: an extra element fails, whereas an extra key does not.
        // The equal sizes also keep the index loop below within both lists.
        if (!actual.is_array() || actual.size() != expected.size())
            return ::testing::AssertionFailure() << path << ": " << actual << " != " << expected;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (auto r = contains(actual[i], expected[i], path + "[" + std::to_string(i) + "]"); !r)
                return r;
        return ::testing::AssertionSuccess();
    }
    if (actual != expected)
        return ::testing::AssertionFailure() << path << ": " << actual << " != " << expected;
    return ::testing::AssertionSuccess();
}

std::set<std::string> keys(const Json& object) {
    std::set<std::string> all;
    for (const auto& [key, value] : object.items())
        all.insert(key);
    return all;
}

// Serves as the ZephProtocol document and is also pasted into other records. Its switches nest two
// deep, IKEV holding IPSEC holding TCP, so recursive coding and copying get exercised. It has to
// keep every ZephProtocol key at its top level, because the round-trip test compares the key sets
// exactly.
const char* const protocolIkev = R"({"protocol":"IKEV","port_number":500,
    "multiport_range":"500-510","configuration":"conf","multiport_supported":true,
    "protocolSwitch":[{"protocol":"IPSEC","protocolSwitch":[{"protocol":"TCP"}]}],
    "custom_attributes":[{"customAttributeId":"A1","value":"v",
        "masterCustomAttribute":{"id":"m1","attribute":"speed","datatype":"int"}}],
    "dns":[{"dnsid":3,"hostname":"dns.example","type":"A"}],"active":true,"name":"IKEv2"})";

// Every document holds every key of its stored record (the record's own form, "modelID"
// included, which the models ignore), so the encoding must give back exactly these keys.
struct Document {
    const char* model;
    std::string json;
};

// Many values differ from the defaults, which helps a dropped field to show: active is false in
// some records and port_number is -1 in one. The cityId 9223372036854775807 is the largest signed
// 64-bit integer; a detour through a double would round it up by one. Some lists are empty, since
// these too have to come back under their keys.
const Document documents[] = {
    {"ZephDns", R"({"modelID":"","hostname":"dns1.example","type":"A","dnsid":7,"active":false})"},
    {"ZephMasterCustomAttributes",
     R"({"modelID":"","id":"m1","attribute":"streaming","datatype":"bool","active":true})"},
    {"ZephCustomAttributeObjects", R"({"modelID":"","customAttributeId":"C1",
        "masterCustomAttribute":{"id":"m1","attribute":"a","datatype":"d","active":true},
        "value":"42","active":true})"},
    {"ZephDatacenters", R"({"modelID":"","dataCenterId":11,"name":"Frankfurt 1","ip":"192.0.2.1",
        "hostname":"fra1.example","custom_attributes":[{"customAttributeId":"C2","value":"x"}],
        "active":true,"latency":35})"},
    {"ZephProtocol", protocolIkev},
    {"ZephCountryProtocolDns", std::string(R"({"modelID":"","id":"L1","country":"DE",
        "protocols":)") + protocolIkev +
                                   R"(,"dns":{"dnsid":3,"hostname":"h","type":"A"},
        "configuration_version":"7","multiport_supported":true,"port_number":443,
        "api_endpoint":9,"active":true})"},
    {"ZephCityProtocolDns", R"({"modelID":"","id":"L2","cityId":5,"protocols":{"protocol":"UDP"},
        "dns":{"dnsid":4},"configuration_version":"","multiport_supported":false,
        "port_number":1194,"api_endpoint":0,"active":true})"},
    {"ZephChannelProtocolDns",
     R"({"modelID":"","id":"L3","channelId":2,"protocols":{"protocol":"TCP"},
        "dns":{"dnsid":4},"configuration_version":"1","multiport_supported":false,
        "port_number":-1,"api_endpoint":3,"active":false})"},
    {"ZephPurposeProtocolDns",
     R"({"modelID":"","id":"L4","purposeId":8,"protocols":{"protocol":"IPSEC"},
        "dns":{"dnsid":4},"configuration_version":"2","multiport_supported":true,
        "port_number":500,"api_endpoint":1,"active":true})"},
    {"ZephCity", R"({"modelID":"","cityId":9223372036854775807,"name":"Berlin","country":"DE",
        "countryId":49,"data_centers":[{"dataCenterId":11,"ip":"192.0.2.1"}],
        "protocols":[{"protocol":"IKEV"}],"custom_attributes":[],
        "cityProtocolDns":[{"id":"L2","cityId":5,"protocols":{"protocol":"UDP"}}],"active":true,
        "latency":12})"},
    {"ZephCountry", R"({"modelID":"","country":"DE","name":"Germany",
        "cities":[{"cityId":1,"name":"Berlin","data_centers":[{"dataCenterId":11}]}],
        "latitude":51.5,"longitude":-0.25,"latency":40,"rank":3,"iso_code":"DE",
        "isSmartDialingSupported":true,"is_virtual":true,"acknowledgement_server":"ack.example",
        "dataCenters":[{"dataCenterId":11},{"dataCenterId":12}],"protocols":[{"protocol":"IKEV"}],
        "custom_attributes":[{"customAttributeId":"C3"}],
        "countryProtocolDns":[{"id":"L1","country":"DE","dns":{"dnsid":3}}],"active":true})"},
    {"ZephChannel",
     R"({"modelID":"","channelId":4,"name":"Streaming","protocols":[{"protocol":"TCP"}],
        "custom_attributes":[],"channelProtocolDns":[{"id":"L3","channelId":4}],"active":true})"},
    {"ZephPurposes", R"({"modelID":"","purposeId":8,"name":"Privacy",
        "countries":[{"country":"NL","is_virtual":false}],"protocols":[],"custom_attributes":[],
        "purposeProtocolDns":[{"id":"L4","purposeId":8}],"active":true})"},
    {"ZephPackages", R"({"modelID":"","packageId":"P1","name":"Gold","multi_login":"yes",
        "session_limit":"5","bandwidth":1000,"accounts":"1","concurrent_users":"3",
        "protocols":[{"protocol":"UDP"}],"channels":[{"channelId":4}],"countries":[{"country":"DE"}],
        "cities":[{"cityId":1}],"purposes":[{"purposeId":8}],"custom_attributes":[],
        "active":true})"},
    {"ZephGroups", R"({"modelID":"","groupId":"G1","name":"Europe","parent_group_id":"G0",
        "custom_attributes":[],"protocols":[{"protocol":"IKEV"}],"channels":[{"channelId":4}],
        "countries":[{"country":"FR"}],"packages":[{"packageId":"P1","channels":[{"channelId":4}]}],
        "cities":[{"cityId":2}],"purposes":[{"purposeId":8}],"active":true})"},
    {"ZephReseller", R"({"modelID":"","resellerId":17,"resellerUId":"uid-17","active":true})"},
    {"ZephTimestamp", R"({"modelID":"","localTimeStamp":1700000000})"},
    {"ZephDefaultAccount",
     R"({"modelID":"","id":"D1","vpn_username":"user","vpn_password":"secret","active":true})"},
    {"ZephOvpnConfigurationProtocol", R"({"modelID":"","ovpnConfigurationId":"O1",
        "configuration":"client","configuration_version":"7","protocols":{"protocol":"UDP"},
        "active":true})"},
    {"ZephOvpnConfiguration", R"({"modelID":"","configuration_version":"7",
        "protocols":[{"ovpnConfigurationId":"O1","protocols":{"protocol":"TCP"}}],"active":true})"},
    {"ZephLocalDataModel", R"({"modelID":"","id":1,"reseller":{"resellerId":17,"resellerUId":"u"},
        "ovpn_configuration":[{"configuration_version":"7"}],
        "default_account":[{"id":"D1","vpn_username":"u"}],
        "custom_attributes":[{"id":"m1","attribute":"a"}],"protocols":[{"protocol":"IKEV"}],
        "data_centers":[{"dataCenterId":11}],"dns":[{"dnsid":3}],"packages":[{"packageId":"P1"}],
        "groups":[{"groupId":"G1"}],"channels":[{"channelId":4}],"countries":[{"country":"DE"}],
        "cities":[{"cityId":1}],"purposes":[{"purposeId":8}],
        "timestamp":{"localTimeStamp":1700000000}})"},
    {"ZephLocation", R"({"city":{"cityId":1,"name":"Berlin","country":"DE"},
        "country":{"country":"DE","name":"Germany"},"ip":"192.0.2.9",
        "server":{"nasIdentifier":"nas-1"}})"},
    {"Server", R"({"nasIdentifier":"nas-1"})"},
    {"AccessTokenModel", R"({"accessToken":"t0k3n","resellerId":"17","resellerUid":"uid-17"})"},
};

} // namespace

TEST(ModelCoding, EveryModelRoundTripsItsRecordKeys) {
    std::set<std::string> covered;
    for (const auto& doc : documents) {
        SCOPED_TRACE(doc.model);
        const Json json = platform::json::parse(doc.json);
        const Model& coding = models().at(doc.model);
        const Json encoded = coding.decodeEncode(json);

        Json expected = json;
        // The models don't read this key, so it isn't in their output either. Erasing it from a
        // record that lacks it, such as protocolIkev, does nothing.
        expected.erase("modelID");
        // Equal key sets catch a key too many as well as one missing, at the top level; contains()
        // then compares the values, nested ones included.
        EXPECT_EQ(keys(encoded), keys(expected));
        EXPECT_TRUE(contains(encoded, expected));
        // The first encoding has defaults filled in; decoding and encoding it again must change
        // nothing more.
        EXPECT_EQ(coding.decodeEncode(encoded), encoded);
        EXPECT_EQ(coding.decodeCopyEncode(json), encoded);
        const Texts written = coding.decodeWrite(json);
        // Ties the direct writer to the dump of toJson(), so a key added, dropped or reordered in
        // just one of them fails here.
        EXPECT_EQ(written.written, written.dumped);
        covered.insert(doc.model);
    }
    // at() already fails for a document without a registered class; this catches the reverse, a
    // class without a document. Names are collected in a set, so two records for one class can't
    // hide the gap.
    EXPECT_EQ(covered.size(), models().size());
}

TEST(ModelCoding, MissingAndNullKeysLeaveTheDefaults) {
    // A null under a key is treated like an absent key and not as a type error.
    for (const char* text : {"{}", R"({"country":null,"cities":null,"active":null,"rank":null,
                                       "dataCenters":null,"latitude":null})"}) {
        const auto country = ZephCountry::fromJson(platform::json::parse(text));
        EXPECT_FALSE(country->country);
        EXPECT_TRUE(country->cities.empty());
        EXPECT_TRUE(country->dataCenters.empty());
        EXPECT_TRUE(country->active);
        EXPECT_EQ(country->rank, 0);
    }
    const auto model = ZephLocalDataModel::fromJson(Json::object());
    EXPECT_EQ(model->id, 1);
    // Single links stay null pointers when absent, while lists are merely empty.
    EXPECT_FALSE(model->reseller);
    EXPECT_FALSE(model->timestamp);
    EXPECT_TRUE(model->countries.empty());
}

TEST(ModelCoding, StrictTypesFailTheWholeDocumentAndNameTheKey) {
    // The path is what DecodeError must report: keys joined by dots, list positions in brackets.
    // Nothing is converted on the way: the text "42" is no number, 1 is no boolean and 1.5 is no
    // integer. 18446744073709551615 is 2^64 - 1, too large for a signed 64-bit integer. A null
    // list element is an error, unlike a null under a key.
    struct Case {
        const char* model;
        const char* json;
        const char* path;
    } cases[] = {
        {"ZephCity", R"({"cityId":1.5})", "cityId"},
        {"ZephTimestamp", R"({"localTimeStamp":"42"})", "localTimeStamp"},
        {"ZephProtocol", R"({"port_number":18446744073709551615})", "port_number"},
        {"ZephCountry", R"({"isSmartDialingSupported":"true"})", "isSmartDialingSupported"},
        {"ZephCountry", R"({"is_virtual":1})", "is_virtual"},
        {"ZephCountry", R"({"isVirtual":0})", "isVirtual"},
        {"ZephCountry", R"({"latitude":"51.5"})", "latitude"},
        {"ZephPackages", R"({"packageId":5})", "packageId"},
        {"ZephCustomAttributeObjects", R"({"value":42})", "value"},
        {"ZephCountry", R"({"dataCenters":[{"dataCenterId":1},null]})", "dataCenters[1]"},
        {"ZephCountry", R"({"dataCenters":{"dataCenterId":1}})", "dataCenters"},
        {"ZephGroups", R"({"packages":[1]})", "packages[0]"},
        {"ZephCountryProtocolDns", R"({"protocols":[{"protocol":"UDP"}]})", "protocols"},
        {"ZephLocalDataModel",
         R"({"countries":[{"cities":[{},{"data_centers":[{"dataCenterId":"7"}]}]}]})",
         "countries[0].cities[1].data_centers[0].dataCenterId"},
        {"ZephProtocol", R"({"protocolSwitch":[{"protocolSwitch":[{"active":"yes"}]}]})",
         "protocolSwitch[0].protocolSwitch[0].active"},
        {"ZephDns", "[]", ""},
        {"ZephDns", "null", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.json);
        try {
            // Getting past this call means the bad document was accepted, which is reported as a
            // failure. Exceptions other than DecodeError aren't caught below and fail the test
            // too.
            models().at(c.model).decodeEncode(platform::json::parse(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const DecodeError& e) {
            EXPECT_EQ(e.path(), c.path) << e.what();
        }
    }
}

TEST(ModelCoding, CountryReadsTheRecordFormOfItsVirtualFlagAndWritesTheMappingKey) {
    const auto country = ZephCountry::fromJson(platform::json::parse(
        R"({"modelID":"","country":"US","isVirtual":true,"iso_code":"US","active":true})"));
    // Two keys feed this flag: isVirtual in stored records and is_virtual, the one the encoder
    // writes.
    EXPECT_TRUE(country->isVirtual);
    const Json encoded = country->toJson();
    EXPECT_EQ(encoded.at("is_virtual"), true);
    EXPECT_FALSE(encoded.contains("isVirtual"));
    // With both keys present isVirtual decides: is_virtual true and isVirtual false give false.
    EXPECT_FALSE(ZephCountry::fromJson(platform::json::parse(R"({"is_virtual":true,
        "isVirtual":false})"))
                     ->isVirtual);
}

TEST(ModelCoding, NewObjectsHaveEveryListPresentAndEmptyAndTheRootRecordKeys) {
    ZephLocalDataModel model;
    EXPECT_EQ(model.id, 1);
    // The keys reseller and timestamp are not in the set because both links are null here, and the
    // encoder leaves null links out.
    EXPECT_EQ(
        keys(model.toJson()),
        (std::set<std::string>{"id", "ovpn_configuration", "default_account", "custom_attributes",
                               "protocols", "data_centers", "dns", "packages", "groups", "channels",
                               "countries", "cities", "purposes"}));
    const Json empty = model.toJson();
    for (const auto& [key, value] : empty.items()) {
        if (key != "id") {
            EXPECT_EQ(value, Json::array()) << key;
        }
    }

    model.reseller = std::make_shared<ZephReseller>();
    model.timestamp = std::make_shared<ZephTimestamp>();
    const Json encoded = model.toJson();
    // Exact equality: the unset resellerUId is omitted, while the number 0 and the active flag are
    // written.
    EXPECT_EQ(encoded.at("reseller"), platform::json::parse(R"({"resellerId":0,"active":true})"));
    EXPECT_EQ(encoded.at("timestamp"), platform::json::parse(R"({"localTimeStamp":0})"));

    ZephGroups group;
    EXPECT_EQ(group.groupId, "");
    EXPECT_FALSE(group.name);
    EXPECT_TRUE(group.packages.empty() && group.countries.empty() && group.cities.empty());
    EXPECT_TRUE(ZephCountryProtocolDns().active);
    EXPECT_FALSE(AccessTokenModel().accessToken);
}

TEST(ModelCoding, EncodingSkipsEmptyLinksAndNullListElements) {
    ZephCountry country;
    // One null and one real element: the null is dropped from the encoded list, which leaves a
    // size of 1.
    country.dataCenters = {nullptr, std::make_shared<ZephDatacenters>()};
    country.countryProtocolDns.push_back(std::make_shared<ZephCountryProtocolDns>());
    const Json encoded = country.toJson();
    EXPECT_EQ(encoded.at("dataCenters").size(), 1u);
    EXPECT_FALSE(encoded.at("countryProtocolDns")[0].contains("protocols"));
    // The decoder rejects null list elements, so dropping them while encoding is what keeps the
    // output readable.
    EXPECT_NO_THROW(ZephCountry::fromJson(encoded));
}

TEST(ModelCoding, WritingACountryGraphGivesTheTextOfItsEncoding) {
    // The values cover spots where two writers can differ: a non-ASCII letter, escaped quotes and
    // a tab, 0.1, negative zero, and both ends of the signed 64-bit range. The nested cities,
    // centres and protocols bring in indentation at several depths.
    const auto country = ZephCountry::fromJson(platform::json::parse(std::string(R"({
        "country":"AT","name":"Österreich \"AT\"\t","latitude":0.1,"longitude":-0.0,
        "latency":-9223372036854775808,"rank":9223372036854775807,"is_virtual":true,
        "cities":[{"cityId":1,"name":"Wien","country":"AT",
            "data_centers":[{"dataCenterId":11,"ip":"192.0.2.1","hostname":"vie1.example",
                "custom_attributes":[{"customAttributeId":"C1","value":"x"}]}],
            "protocols":[)") + protocolIkev + R"(],
            "cityProtocolDns":[{"id":"L2","cityId":1,"protocols":{"protocol":"UDP"},
                "dns":{"dnsid":4,"hostname":"dns.example"}}]}],
        "dataCenters":[{"dataCenterId":12,"name":"Graz"}],
        "protocols":[)" + protocolIkev + R"(,{"protocol":"TCP"}],
        "custom_attributes":[],
        "countryProtocolDns":[{"id":"L1","country":"AT","dns":{"dnsid":3}}]})"));
    // An absent link and absent texts (no "protocols", no "acknowledgement_server", no
    // "iso_code"), an empty list, and null list elements at two levels.
    ASSERT_FALSE(country->countryProtocolDns[0]->protocols);
    ASSERT_FALSE(country->acknowledgement_server);
    ASSERT_TRUE(country->custom_attributes.empty());
    // The nulls are put in after decoding, since fromJson would refuse them.
    country->cities.push_back(nullptr);
    // Here the null comes first, with a real element after it: a writer that counted the skipped
    // entry would put a comma too early. The nulls at the end of the other two lists could
    // likewise lead to a trailing comma.
    country->dataCenters.insert(country->dataCenters.begin(), nullptr);
    country->cities[0]->data_centers.push_back(nullptr);

    const Texts written = texts(*country);
    EXPECT_EQ(written.written, written.dumped);
}

TEST(ModelCoding, CopiesAreDeepAndEqual) {
    const auto link = ZephCountryProtocolDns::fromJson(platform::json::parse(
        std::string(R"({"id":"L1","dns":{"dnsid":3},"protocols":)") + protocolIkev + "}"));
    const auto copy = link->copyObject();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, link);
    EXPECT_EQ(copy->toJson(), link->toJson());
    EXPECT_NE(copy->protocols, link->protocols);
    // The deeper levels are checked by pointer as well, because a copy that shared its nested
    // objects would still give equal JSON.
    EXPECT_NE(copy->protocols->protocolSwitch[0], link->protocols->protocolSwitch[0]);
    EXPECT_NE(copy->protocols->custom_attributes[0]->masterCustomAttribute,
              link->protocols->custom_attributes[0]->masterCustomAttribute);
    copy->dns->dnsid = 99;
    copy->protocols->protocolSwitch[0]->protocol = "UDP";
    EXPECT_EQ(link->dns->dnsid, 3);
    EXPECT_EQ(link->protocols->protocolSwitch[0]->protocol, "IPSEC");
}

TEST(ModelCoding, TheCopyHookMakesChosenClassesFailToCopy) {
    // While the hook returns true for a class name, copyObject() called directly on an object of
    // that class gives null.
    setCopyFailureHook([](std::string_view className) { return className == "ZephDns"; });
    const auto protocol = ZephProtocol::fromJson(platform::json::parse(protocolIkev));
    EXPECT_FALSE(protocol->dns[0]->copyObject());
    const auto copy = protocol->copyObject(); // nested objects are copied all the same
    // Cleared before the ASSERT below, which returns from the test on failure and would otherwise
    // leave the hook set for later tests.
    setCopyFailureHook(nullptr);
    ASSERT_TRUE(copy);
    // The encoding includes the dns list, so equality shows that the nested ZephDns was copied
    // although the hook refused its class.
    EXPECT_EQ(copy->toJson(), protocol->toJson());
    EXPECT_TRUE(protocol->dns[0]->copyObject());
}
