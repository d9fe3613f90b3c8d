/*
 * Pins down how the inventory, reply envelope and API address models read and write JSON. A table
 * of small documents runs through one parameterized test: each row is parsed, decoded with
 * InventoryModel::fromJson and then either handed to its check or expected to throw DecodeError.
 * Separate tests cover the path an error reports, the nesting limit, the defaults of plain
 * constructors, encoding, the envelope and which base addresses count as secure. Three states
 * recur and must be kept apart: a field that is absent, one that is present but empty, and one
 * given a default, which can differ between constructing and decoding a model.
 */
#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/InventoryModel.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <functional>

using platform::json::DecodeError;
using platform::json::Json;
using namespace zephbpc;

namespace {

// Returns a reference into the model's own list, so the model must outlive it. Calls can be nested
// to walk down a document, as in first(first(m.groups).packages).
template <class M> const M& first(const std::optional<ModelList<M>>& list) {
    EXPECT_TRUE(list && !list->empty());
    return *list->front();
}

// One document and what decoding it must give; no check means the whole document must fail.
struct DecodeCase {
    // Also becomes the name of the generated test, so it must stay distinct from the other rows
    // once its punctuation and spaces are replaced.
    const char* name;
    const char* json;
    // A row written with nullptr leaves this function empty, and an empty std::function tests as
    // false; that is how the test picks the branch that expects an exception.
    std::function<void(const InventoryModel&)> check;
};

const DecodeCase decodeCases[] = {
    // The root and its blocks.
    {"empty document leaves everything absent", "{}",
     [](const InventoryModel& m) {
         EXPECT_FALSE(m.reseller);
         EXPECT_FALSE(m.extras);
         EXPECT_FALSE(m.countries);
         EXPECT_FALSE(m.custom_attributes);
     }},
    {"null list is absent", R"({"countries": null})",
     [](const InventoryModel& m) { EXPECT_FALSE(m.countries); }},
    {"empty list is present", R"({"countries": []})",
     [](const InventoryModel& m) { EXPECT_TRUE(m.countries && m.countries->empty()); }},
    {"null list element", R"({"countries": [null]})", nullptr},
    {"time stamp alone", R"({"extras": {"time_stamp": 42}})",
     [](const InventoryModel& m) {
         // Comparing an optional with a plain value is false when the optional is empty, so this
         // line checks presence and value at once. The same holds for the other EXPECT_EQ lines on
         // optional fields.
         EXPECT_EQ(m.extras->time_stamp, 42);
         EXPECT_FALSE(m.extras->is_updated);
         EXPECT_FALSE(m.extras->override);
     }},
    {"flag read from its key only", R"({"extras": {"is_updated": true, "override": true}})",
     [](const InventoryModel& m) {
         // The document does hold a key spelled like this field, yet the field stays absent: a
         // member's name is not necessarily its JSON key.
         EXPECT_FALSE(m.extras->is_updated);
         EXPECT_EQ(m.extras->override, true);
     }},
    {"whole-number real is an integer", R"({"extras": {"time_stamp": 42.0}})",
     [](const InventoryModel& m) { EXPECT_EQ(m.extras->time_stamp, 42); }},
    {"time stamp as text", R"({"extras": {"time_stamp": "42"}})", nullptr},
    {"time stamp with a fraction", R"({"extras": {"time_stamp": 1.5}})", nullptr},
    {"time stamp beyond 64 bits", R"({"extras": {"time_stamp": 9223372036854775808}})", nullptr},
    {"reseller keys are case-sensitive", R"({"reseller": {"id": 7, "uid": "abc"}})",
     [](const InventoryModel& m) {
         // "id" fills resellerId, but lower-case "uid" is passed over as an unknown key instead of
         // raising an error; the next row shows the spelling that is read.
         EXPECT_EQ(m.reseller->resellerId, 7);
         EXPECT_FALSE(m.reseller->reselleUId);
     }},
    {"reseller identifier under Uid", R"({"reseller": {"Uid": "abc"}})",
     [](const InventoryModel& m) { EXPECT_EQ(m.reseller->reselleUId, "abc"); }},
    {"object where a list belongs", R"({"default_account": {"vpn_username": "u"}})", nullptr},
    {"number for a Boolean", R"({"default_account": [{"added": 1}]})", nullptr},
    {"Boolean flag", R"({"default_account": [{"vpn_username": "u", "added": true}]})",
     [](const InventoryModel& m) {
         // The key is "added" while the member is is_added; is_deleted has no default here and
         // stays absent.
         EXPECT_EQ(first(m.default_account).is_added, true);
         EXPECT_FALSE(first(m.default_account).is_deleted);
     }},
    {"unknown keys are ignored", R"({"surprise": [1, 2], "dns": [{"id": 3, "dnsId": "x"}]})",
     [](const InventoryModel& m) { EXPECT_EQ(first(m.dns).dnsId, 3); }},
    {"array as the document", "[]", nullptr},

    // Locations.
    {"is_virtual 0", R"({"countries": [{"is_virtual": 0}]})",
     [](const InventoryModel& m) { EXPECT_EQ(first(m.countries).is_virtual, false); }},
    {"is_virtual 2", R"({"countries": [{"is_virtual": 2}]})",
     [](const InventoryModel& m) { EXPECT_EQ(first(m.countries).is_virtual, true); }},
    {"is_virtual missing or null", R"({"countries": [{}, {"is_virtual": null}]})",
     [](const InventoryModel& m) {
         // Missing and null both decode to true. Together with the rows above, an integer 0 is the
         // input shown to give false, and 2 gives true. A plainly constructed CountryModel starts
         // with false instead.
         EXPECT_EQ((*m.countries)[0]->is_virtual, true);
         EXPECT_EQ((*m.countries)[1]->is_virtual, true);
     }},
    {"is_virtual as a Boolean", R"({"countries": [{"is_virtual": true}]})", nullptr},
    {"is_virtual as text", R"({"countries": [{"is_virtual": "1"}]})", nullptr},
    {"integer latitude", R"({"countries": [{"latitude": 51}]})",
     [](const InventoryModel& m) { EXPECT_EQ(first(m.countries).latitude, 51.0); }},
    {"rank with a fraction", R"({"countries": [{"rank": 3.5}]})", nullptr},
    {"decoded country keeps no defaults", R"({"countries": [{"rank": null}]})",
     [](const InventoryModel& m) {
         // A null rank does not fall back to the 0 that the plain constructor sets, and the
         // missing name does not become an empty string.
         EXPECT_FALSE(first(m.countries).rank);
         EXPECT_FALSE(first(m.countries).name);
         EXPECT_FALSE(first(m.countries).data_centers);
     }},
    {"city number under id only", R"({"cities": [{"cityId": 5}, {"id": 6}]})",
     [](const InventoryModel& m) {
         // The first city's "cityId": 5 is ignored as an unknown key, while the second city's
         // "id": 6 lands in cityId.
         EXPECT_FALSE((*m.cities)[0]->cityId);
         EXPECT_EQ((*m.cities)[1]->cityId, 6);
     }},
    {"data-centre address as a number", R"({"data_centers": [{"ip": 10}]})", nullptr},
    {"bad attribute deep inside a city",
     R"({"cities": [{"data_centers": [{"custom_attributes": [{"id": 5}]}]}]})", nullptr},

    // Custom attributes.
    {"attribute definition", R"({"custom_attributes": [{"id": "a", "type": "int", "attribute":
       "load", "dataType": "ignored"}]})",
     [](const InventoryModel& m) {
         // dataType is filled from "type", so it reads "int"; the key that is actually spelled
         // "dataType" must not override it.
         const auto& d = first(m.custom_attributes);
         EXPECT_EQ(d.customAttributeId, "a");
         EXPECT_EQ(d.dataType, "int");
         EXPECT_EQ(d.attribute, "load");
         EXPECT_FALSE(d.is_added);
     }},
    {"attribute values", R"({"countries": [{"custom_attributes": [{"id": "a", "value": 12},
       {"id": "b", "value": "x"}, {"id": "c", "value": null}, {"id": "d"}]}]})",
     [](const InventoryModel& m) {
         // The value keeps the JSON type it came with: 12 stays an integer and "x" a string. Null
         // and a missing key both leave it absent, so an attribute can be listed without a value.
         const auto& values = *first(m.countries).custom_attributes;
         EXPECT_EQ(values[0]->value, zephcore::IntOrString(std::int64_t(12)));
         EXPECT_EQ(values[1]->value, zephcore::IntOrString(std::string("x")));
         EXPECT_FALSE(values[2]->value);
         EXPECT_FALSE(values[3]->value);
     }},
    {"attribute value as a Boolean",
     R"({"countries": [{"custom_attributes": [{"id": "a", "value": true}]}]})", nullptr},
    {"attribute identifier as a number", R"({"custom_attributes": [{"id": 5}]})", nullptr},

    // Protocols, DNS links and OpenVPN configurations.
    {"port as number or text", R"({"protocols": [{"port_number": 443}, {"port_number": "443"}]})",
     [](const InventoryModel& m) {
         // 443 and "443" are both accepted but not converted into each other, so code that reads
         // the port has to handle either kind.
         EXPECT_TRUE((*m.protocols)[0]->port_number->isInt());
         EXPECT_TRUE((*m.protocols)[1]->port_number->isString());
     }},
    {"DNS link port as text", R"({"protocols": [{"dns": [{"port_number": "443"}]}]})", nullptr},
    {"DNS link defaults", R"({"protocols": [{"dns": [{"dns_id": null}, {"configuration_version":
       3}]}]})",
     [](const InventoryModel& m) {
         // This link's only key is a null dns_id, so the row shows null and missing keys taking
         // the same defaults. configuration_version is the exception: it has no default and stays
         // absent until a value such as the second link's 3 is given.
         const auto& link = *(*first(m.protocols).dns)[0];
         EXPECT_EQ(link.dns_id, 0);
         EXPECT_EQ(link.port_number, 0);
         EXPECT_EQ(link.api_endpoint, 0);
         EXPECT_EQ(link.multiport_supported, false);
         EXPECT_EQ(link.is_added, false);
         EXPECT_EQ(link.is_deleted, false);
         EXPECT_FALSE(link.configuration_version);
         EXPECT_TRUE((*first(m.protocols).dns)[1]->configuration_version->isInt());
     }},
    {"OpenVPN version as a number", R"({"ovpn_configuration": [{"configuration_version": 3}]})",
     nullptr},
    {"protocol name as a number", R"({"protocols": [{"protocol": 5}]})", nullptr},
    {"protocol name under another key", R"({"protocols": [{"protocols": "UDP"}]})",
     [](const InventoryModel& m) { EXPECT_FALSE(first(m.protocols).protocolName); }},
    {"alternative protocols nest", R"({"protocols": [{"protocol": "UDP", "protocol_switch":
       [{"protocol": "TCP", "protocol_switch": [{"protocol": "IKEV", "dns": []}]}]}]})",
     [](const InventoryModel& m) {
         // Goes from the second protocol to the third. The innermost empty "dns" list has to come
         // through as present and empty, not as absent.
         const auto& tcp = *(*first(m.protocols).protocol_switch)[0];
         EXPECT_EQ(tcp.protocolName, "TCP");
         EXPECT_EQ((*tcp.protocol_switch)[0]->protocolName, "IKEV");
         EXPECT_TRUE((*tcp.protocol_switch)[0]->dns->empty());
     }},
    {"null DNS link", R"({"protocols": [{"dns": [null]}]})", nullptr},

    // Groupings.
    {"channel identifier as text", R"({"channels": [{"id": "1"}]})", nullptr},
    {"group identifier as a number", R"({"groups": [{"id": 1}]})", nullptr},
    {"package bandwidth as text", R"({"packages": [{"bandwidth": "10"}]})", nullptr},
    {"package session limit as a number", R"({"packages": [{"session_limit": 5}]})", nullptr},
    {"parent group as a number", R"({"groups": [{"parent_group_id": 1}]})", nullptr},
    {"smart-connect entry of the wrong type", R"({"smart_connect": [{"title": 1}]})", nullptr},
    {"group nests packages, channels and protocols", R"({"groups": [{"id": "g", "packages":
       [{"id": "p", "channels": [{"id": 4, "channelId": 9, "protocols": [{"protocol": "TCP"}]}],
       "countries": [], "purposes": [{"id": 2, "countries": [{"country": "DE"}]}]}]}]})",
     [](const InventoryModel& m) {
         // The channel carries both "id": 4 and "channelId": 9, and the 4 must win because only
         // "id" is read.
         const auto& package = first(first(m.groups).packages);
         EXPECT_EQ(package.packageId, "p");
         EXPECT_EQ(first(package.channels).channelId, 4);
         EXPECT_EQ(first(first(package.channels).protocols).protocolName, "TCP");
         EXPECT_TRUE(package.countries && package.countries->empty());
         EXPECT_EQ(first(first(package.purposes).countries).country, "DE");
     }},
};

class WireModelDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(WireModelDecodeTest, DecodesByTheRules) {
    const auto& c = GetParam();
    // Parsing stays outside EXPECT_THROW, so a row that must fail still has to be well-formed
    // JSON; a syntax error would escape here and fail the test. 9223372036854775808, one more than
    // a signed 64-bit integer holds, therefore has to parse and be refused only by the decoding.
    const Json json = platform::json::parse(c.json);
    if (!c.check) {
        EXPECT_THROW(InventoryModel::fromJson(json), DecodeError);
        return;
    }
    // Declared before the assertion because the macro runs its statement in a scope of its own.
    // ASSERT_NO_THROW leaves the test on failure, so the check never receives a null model.
    std::shared_ptr<InventoryModel> model;
    ASSERT_NO_THROW(model = InventoryModel::fromJson(json));
    c.check(*model);
}

INSTANTIATE_TEST_SUITE_P(Cases, WireModelDecodeTest, testing::ValuesIn(decodeCases),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique: "is_virtual 0" becomes
                             // is_virtual_0.
                             std::string name = info.param.name;
                             // The cast matters for characters beyond ASCII: where char is signed
                             // they are negative, and std::isalnum is undefined for such values.
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Both numbers in the second package are of a refused type, but the error names just one. It is
// concurrent_users, although session_limit comes first in the text, so the order of keys in the
// document does not decide which is reported. Indexes in the path count from zero, and the empty
// first package decodes without complaint.
TEST(WireModelTest, ErrorNamesWhereTheDocumentFailed) {
    try {
        InventoryModel::fromJson(platform::json::parse(
            R"({"packages": [{}, {"session_limit": 1, "concurrent_users": 2}]})"));
        // Reached only if decoding returned normally, which would mean the wrong types were
        // accepted.
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "packages[1].concurrent_users");
    }
}

TEST(WireModelTest, NestingIsBounded) {
    // Chains of alternative protocols: a hundred levels decode, from the reply text too; far
    // deeper ones are refused, not a crash.
    const auto chain = [](int levels) {
        Json protocol = {{"protocol", "UDP"}};
        // Builds from the inside out, wrapping the protocol so far in a new one on each pass, so
        // levels = 2 yields three protocols in a chain.
        for (int i = 0; i < levels; ++i)
            protocol = {{"protocol", "UDP"}, {"protocol_switch", Json::array({protocol})}};
        return protocol;
    };
    // The reply text is written by hand: dumping thousands of levels recurses as deep.
    const auto replyText = [](int levels) {
        // Opens every level first, writes the innermost protocol, then closes in reverse. One
        // level gives
        // {"body":{"protocols":[{"protocol":"UDP","protocol_switch":[{"protocol":"UDP"}]}]}}. Each
        // level adds two to the JSON depth, an object and a list, so 200 levels come to 404 with
        // the wrapping.
        std::string text = R"({"body":{"protocols":[)";
        for (int i = 0; i < levels; ++i)
            text += R"({"protocol":"UDP","protocol_switch":[)";
        text += R"({"protocol":"UDP"})";
        for (int i = 0; i < levels; ++i)
            text += "]}";
        return text + "]}}";
    };
    // The limit must fall between 200 and 300 levels; moving it outside that range means changing
    // these rows.
    const struct {
        int levels;
        bool decodes;
    } cases[] = {{20, true}, {100, true}, {200, true}, {300, false}, {2000, false}};
    for (const auto& c : cases) {
        const Json document = {{"protocols", Json::array({chain(c.levels)})}};
        const std::string text = replyText(c.levels);
        if (c.decodes) {
            EXPECT_NO_THROW(InventoryModel::fromJson(document)) << c.levels;
            EXPECT_NO_THROW(BPCApiEnvelope<InventoryModel>::fromJson(
                platform::json::parse(text, maxDocumentJsonDepth)))
                << c.levels;
        } else {
            // This document was built in memory and never went through parse, so the refusal has
            // to come from the model decoding itself.
            EXPECT_THROW(InventoryModel::fromJson(document), DecodeError) << c.levels;
            // Parsing and decoding sit in the same expectation, so either may raise the
            // DecodeError.
            EXPECT_THROW(BPCApiEnvelope<InventoryModel>::fromJson(
                             platform::json::parse(text, maxDocumentJsonDepth)),
                         DecodeError)
                << c.levels;
        }
    }
}

TEST(WireModelTest, PlainConstructorsGiveTheirDefaults) {
    const InventoryModel empty;
    EXPECT_FALSE(empty.reseller);
    EXPECT_FALSE(empty.extras);
    // Unlike decoding "{}", which leaves the lists absent, plain construction makes them present
    // and empty.
    EXPECT_TRUE(empty.countries && empty.countries->empty());
    EXPECT_TRUE(empty.custom_attributes && empty.custom_attributes->empty());

    const CountryModel country;
    EXPECT_EQ(country.name, "");
    EXPECT_EQ(country.rank, 0);
    EXPECT_EQ(country.is_virtual, false);
    EXPECT_FALSE(country.is_added);
    EXPECT_FALSE(CityModel().cityId);
    EXPECT_EQ(MasterCustomAttributesModel().is_added, false);
    EXPECT_EQ(CustomAttributesModel().customAttributeId, "");
    EXPECT_EQ(TimestampModel().override, false);
    EXPECT_FALSE(ResellerModel().resellerId);
}

TEST(WireModelTest, EncodingWritesPresentFieldsOnly) {
    // Absent fields are left out when encoding, so an empty document survives the round trip
    // without gaining nulls or empty lists.
    EXPECT_EQ(InventoryModel::fromJson(Json::object())->toJson(), Json::object());
    EXPECT_EQ(ProtocolsModel().toJson(), Json::object());
    // The comparison is exact: a new link writes these four defaults, and neither is_added,
    // is_deleted nor configuration_version may appear.
    EXPECT_EQ(ProtocolsDnsModel().toJson(), (Json{{"dns_id", 0},
                                                  {"multiport_supported", false},
                                                  {"port_number", 0},
                                                  {"api_endpoint", 0}}));

    InventoryModel document;
    // The integer 0 is decoded to false and written back below as a Boolean. Decoding refuses a
    // Boolean for this key, so an encoded country with is_virtual is not valid input for fromJson.
    document.countries = ModelList<CountryModel>{CountryModel::fromJson({{"is_virtual", 0}})};
    document.extras = TimestampModel::fromJson({{"time_stamp", 5}});
    const Json json = document.toJson();
    EXPECT_FALSE(json.contains("reseller"));
    EXPECT_EQ(json["extras"], (Json{{"time_stamp", 5}}));
    EXPECT_EQ(json["countries"][0], (Json{{"is_virtual", false}}));
    // Present because the document was constructed, not decoded: its untouched lists are empty and
    // get written, while reseller has no default and stays out.
    EXPECT_EQ(json["dns"], Json::array());
}

TEST(WireModelTest, EnvelopeParts) {
    using Envelope = BPCApiEnvelope<InventoryModel>;
    auto empty = Envelope::fromJson(Json::object());
    EXPECT_FALSE(empty->header);
    EXPECT_FALSE(empty->body);
    // A null header or body counts as missing, and the unknown key is ignored; a header of the
    // wrong type, such as the empty list further down, is an error instead.
    auto nulls = Envelope::fromJson({{"header", nullptr}, {"body", nullptr}, {"extra", 1}});
    EXPECT_FALSE(nulls->header);
    EXPECT_FALSE(nulls->body);
    auto full = Envelope::fromJson(
        platform::json::parse(R"({"header": {"response_code": 1, "message": "ok", "x": 0},
                                  "body": {"countries": []}})"));
    EXPECT_EQ(full->header->response_code, 1);
    EXPECT_EQ(full->header->message, "ok");
    EXPECT_TRUE(full->body->countries);

    // Covers a wrong type in the header's field, in the header itself, inside the body and at the
    // root.
    for (const char* bad :
         {R"({"header": {"response_code": "1"}})", R"({"header": {"response_code": 1.5}})",
          R"({"header": []})", R"({"body": {"countries": 1}})", R"([])", R"("text")"})
        EXPECT_THROW(Envelope::fromJson(platform::json::parse(bad)), DecodeError) << bad;

    // With the body gone, only the header remains to be encoded. Its unknown "x" was dropped on
    // decoding and does not come back.
    full->body.reset();
    EXPECT_EQ(full->toJson(), (Json{{"header", {{"response_code", 1}, {"message", "ok"}}}}));
    EXPECT_EQ(empty->toJson(), Json::object());
}

TEST(WireModelTest, ApiUrlDocument) {
    const ApiUrlsModel plain;
    EXPECT_TRUE(plain.base_url->starts_with("https://") && plain.base_url->ends_with("/"));
    EXPECT_TRUE(plain.secondary_base_url->starts_with("https://"));
    EXPECT_EQ(plain.auth_accessToken, "auth/v1/accessToken");
    EXPECT_EQ(plain.inventory_getAll, "bpc/v3/reseller/inventory");
    EXPECT_EQ(plain.data_update_interval_in_seconds, 3600.0);

    // Decoding does not fall back to the built-in addresses, paths or interval: whatever the
    // document omits stays absent.
    auto decoded = ApiUrlsModel::fromJson({{"base_url", "https://a/"}});
    EXPECT_EQ(decoded->base_url, "https://a/");
    EXPECT_FALSE(decoded->secondary_base_url);
    EXPECT_FALSE(decoded->auth_accessToken);
    EXPECT_FALSE(decoded->data_update_interval_in_seconds);
    // The member inventory_getAll is read from and written to the key "inventory"; its own name is
    // just another unknown key.
    EXPECT_FALSE(ApiUrlsModel::fromJson({{"inventory_getAll", "x"}})->inventory_getAll);
    EXPECT_EQ(ApiUrlsModel::fromJson({{"inventory", "x"}})->inventory_getAll, "x");
    EXPECT_THROW(ApiUrlsModel::fromJson({{"data_update_interval_in_seconds", "60"}}), DecodeError);

    ApiUrlsModel withoutSecondary;
    withoutSecondary.secondary_base_url.reset();
    const Json json = withoutSecondary.toJson();
    // Five fields have built-in values, so removing the secondary address leaves four keys.
    EXPECT_EQ(json.size(), 4u);
    EXPECT_FALSE(json.contains("secondary_base_url"));
    EXPECT_EQ(json["inventory"], "bpc/v3/reseller/inventory");
}

TEST(WireModelTest, OnlySecureBaseAddressesCarryTheToken) {
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example/", true},
        {"HTTPS://api.example:8443/v1/", true},
        {"http://127.0.0.1:8471/api/", true},
        {"http://127.9.0.1/", true},
        {"http://localhost:80/", true},
        {"http://[::1]:8080/", true},
        {"http://user@127.0.0.1/", true},
        {"http://api.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"ftp://api.example/", false},
        {"https://", false},
        {"api.example/", false},
        {"https://api.example/\r\nX: y", false},
    };
    for (const auto& [url, secure] : cases)
        EXPECT_EQ(ApiUrlsModel::isSecureBaseUrl(url), secure) << url;

    ApiUrlsModel document;
    // The built-in addresses pass the check themselves. One plain-http secondary address is enough
    // to fail the whole document, while an absent one is not held against it.
    EXPECT_TRUE(document.hasSecureBaseUrls());
    document.secondary_base_url = "http://api.example/";
    EXPECT_FALSE(document.hasSecureBaseUrls());
    document.secondary_base_url.reset();
    EXPECT_TRUE(document.hasSecureBaseUrls());
}

} // namespace
