/*
 * Checks the conversion of a parsed inventory document into the linked local data model. One test
 * compares a whole fixture with a golden file, for which the helpers rewrite the model's JSON so
 * that shared objects appear once and random identifiers do not matter. The others look at object
 * identity, empty input, failed copies, self-references and the parsing of numbers. The source
 * document is a temporary in these tests, so the model is examined after the document has been
 * released.
 */
#include "ZephBPC/services/LocalDataModelConversion.h"
#include "ZephBPC/network/InventoryModel.h"

#include "frameworks/ZephCore/ZephLocalDataModel.h"

#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gmock/gmock.h>

#include <fstream>
#include <set>
#include <string>

using namespace zephbpc;
using namespace zephcore;
using platform::json::Json;
using testing::ElementsAre;

namespace {

// Accepts 36 characters with dashes at positions 8, 13, 18 and 23 and upper-case hex digits
// elsewhere. A lower-case identifier is not recognised and would stay in the golden text as it is.
bool isUuid(const std::string& text) {
    if (text.size() != 36)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // At a dash position the character must be a dash; anywhere else it must be a hex digit,
        // so a dash there fails too.
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// What a linked entity's JSON object is called in the golden file: "country:AT", "dc:10", ...
std::string reference(const Json& object) {
    // Texts are used bare and other values as their JSON, so the number 10 gives "dc:10" without
    // quotes. A missing field shows up as "(none)" instead of failing.
    const auto key = [&](const char* field) {
        if (!object.contains(field))
            return std::string("(none)");
        return object[field].is_string() ? object[field].get<std::string>() : object[field].dump();
    };
    // The kind is recognised by a field the object carries, and the first match decides, so the
    // order of these tests matters. An object with none of the marker fields is taken for a master
    // attribute.
    if (object.contains("countryProtocolDns"))
        return "country:" + key("country");
    if (object.contains("cityProtocolDns"))
        return "city:" + key("cityId");
    if (object.contains("channelProtocolDns"))
        return "channel:" + key("channelId");
    if (object.contains("purposeProtocolDns"))
        return "purpose:" + key("purposeId");
    if (object.contains("packageId"))
        return "package:" + key("packageId");
    if (object.contains("dataCenterId"))
        return "dc:" + key("dataCenterId");
    if (object.contains("protocolSwitch"))
        return "protocol:" + key("protocol");
    if (object.contains("dnsid"))
        return "dns:" + key("dnsid");
    return "master:" + key("id");
}

// The model's JSON, each entity written once: the link fields of an entity (`inEntity`) hold
// references to the linked entities (or copies of them); switch entries, protocol-DNS entries
// custom attribute objects and OpenVPN protocol entries are written in full. New identifiers become
// "<uuid>" and are collected.
Json golden(const Json& json, std::vector<std::string>& uuids, bool inEntity = true) {
    static const std::set<std::string> links = {
        "cities",   "countries", "dataCenters", "data_centers", "channels",
        "purposes", "packages",  "protocols",   "dns",          "masterCustomAttribute"};
    // This test comes before the link handling and applies to texts at any depth that golden()
    // descends into. The collected values later show whether an identifier was used twice.
    if (json.is_string() && isUuid(json.get<std::string>())) {
        uuids.push_back(json.get<std::string>());
        return "<uuid>";
    }
    if (json.is_array()) {
        Json out = Json::array();
        for (const auto& value : json)
            out.push_back(golden(value, uuids, inEntity));
        return out;
    }
    if (!json.is_object())
        return json;
    Json out = Json::object();
    for (const auto& [key, value] : json.items()) {
        // An OpenVPN configuration owns its protocol entries.
        const bool owned =
            value.is_array() && !value.empty() && value.front().contains("ovpnConfigurationId");
        // Replacing links by references keeps shared entities from being written out again under
        // each owner. Whether a list is owned is judged by its first element, so an empty list
        // goes through the reference branch and comes out empty.
        if (inEntity && links.count(key) && !owned) {
            if (value.is_object()) {
                out[key] = reference(value);
                continue;
            }
            if (value.is_array()) {
                Json references = Json::array();
                for (const auto& element : value)
                    references.push_back(reference(element));
                out[key] = references;
                continue;
            }
        }
        // Reached by ordinary fields, owned lists and link fields that are neither object nor
        // array, such as null.
        out[key] = golden(value, uuids, true);
    }
    return out;
}

std::shared_ptr<InventoryModel> document(const std::string& json) {
    return InventoryModel::fromJson(platform::json::parse(json));
}

// Reads and parses the file on each call, so no two conversions share a document.
std::shared_ptr<InventoryModel> fixture() {
    return document(
        testsupport::readFile(testsupport::fixturesDir() / "ZephBPC" / "conversion-document.json"));
}

class LocalDataModelConversionTest : public testing::Test {
protected:
    // Runs even when an assertion ends a test early, so a failure hook does not reach the next
    // test.
    void TearDown() override { setCopyFailureHook({}); }
};

// The fixture has duplicate keys, references to nothing, numbers and texts where either may
// stand, a deleted entry and a smart-connect list. The golden file is the model's JSON with the
// new identifiers replaced.
TEST_F(LocalDataModelConversionTest, TheFixtureConvertsToTheGoldenModel) {
    auto model = LocalDataModelConversion::makeLocalDataModel(fixture().get());
    std::vector<std::string> uuids;
    const Json json = model->toJson();
    // golden() is applied to each top-level value and not to the model as a whole. The model's own
    // keys, such as "countries", are also link names, so the entities would otherwise shrink to
    // references and their content would go unchecked.
    Json lists = Json::object();
    for (const auto& [key, value] : json.items())
        lists[key] = golden(value, uuids);
    const std::string actual = lists.dump(2) + "\n";
    const auto golden = testsupport::fixturesDir() / "ZephBPC" / "conversion-golden.json";
    std::string expected;
    // Without a golden file the expected text stays empty and the comparison fails, since the
    // actual text has at least its line break. The output is then written to the working
    // directory, where it can be compared or taken over.
    if (std::filesystem::exists(golden))
        expected = testsupport::readFile(golden);
    if (actual != expected)
        std::ofstream("conversion-golden.actual.json") << actual;
    EXPECT_EQ(actual, expected) << "the model is in conversion-golden.actual.json";
    // Every new identifier is drawn anew.
    EXPECT_EQ(std::set<std::string>(uuids.begin(), uuids.end()).size(), uuids.size());
}

TEST_F(LocalDataModelConversionTest, LinksShareTheConvertedObjectsAndTheFirstKeyWins) {
    auto model = LocalDataModelConversion::makeLocalDataModel(fixture().get());
    // Entries 0 and 2 carry the same code. The size is asserted first because the indexing below
    // relies on it.
    ASSERT_EQ(model->countries.size(), 3u);
    const auto& at = model->countries[0];
    // Both countries with the code get its cities; references reach only the first.
    EXPECT_EQ(model->countries[2]->cities, at->cities);
    // The vectors hold shared pointers, so equality here means the same objects, not merely equal
    // content.
    EXPECT_EQ(model->purposes.at(0)->countries, std::vector{at});
    EXPECT_EQ(model->cities.at(0)->data_centers.at(0), model->data_centers.at(0));
    EXPECT_EQ(model->cities.at(0)->data_centers.at(1), model->data_centers.at(2)); // id 0
    // A package without id has the empty id, which a reference with the empty id finds.
    EXPECT_EQ(model->groups.at(0)->packages, model->packages);
    EXPECT_EQ(model->packages.at(0)->protocols, std::vector{model->protocols.at(0)});
    // Protocol-DNS entries hold copies, each its own.
    const auto& links = at->countryProtocolDns;
    ASSERT_EQ(links.size(), 2u);
    // Compares pointers: the two links must share a protocol object neither with the model's list
    // nor with each other.
    EXPECT_NE(links[0]->protocols, model->protocols[0]);
    EXPECT_NE(links[0]->protocols, links[1]->protocols);
    EXPECT_EQ(links[0]->dns->hostname, "dns1.test");
    EXPECT_NE(links[0]->dns, model->dns[0]);
}

TEST_F(LocalDataModelConversionTest, AnAbsentDocumentGivesAnEmptyModel) {
    // Null is a valid argument and still gives a model whose timestamp and reseller blocks exist,
    // with zero and empty values.
    auto model = LocalDataModelConversion::makeLocalDataModel(nullptr);
    ASSERT_TRUE(model->timestamp);
    EXPECT_EQ(model->timestamp->localTimeStamp, 0);
    ASSERT_TRUE(model->reseller);
    EXPECT_EQ(model->reseller->resellerId, 0);
    EXPECT_EQ(model->reseller->resellerUId, "");
    EXPECT_TRUE(model->countries.empty() && model->protocols.empty() && model->groups.empty());

    // A document without lists or blocks gives the same.
    auto empty = LocalDataModelConversion::makeLocalDataModel(document("{}").get());
    // Comparing the full JSON also shows that an empty model contains no freshly drawn identifier,
    // as that would differ between the two.
    EXPECT_EQ(empty->toJson(), model->toJson());
}

TEST_F(LocalDataModelConversionTest, FailedCopiesLeaveOutOnlyWhatTheyWereFor) {
    const auto convert = [] {
        return LocalDataModelConversion::makeLocalDataModel(fixture().get());
    };
    // The hook gets a class name and answers true to make copies of that class fail. Each call
    // replaces the previous hook: the country links lost in the first two rounds are back in the
    // third.
    setCopyFailureHook([](std::string_view name) { return name == "ZephDns"; });
    auto model = convert();
    // Without its DNS copy a protocol-DNS entry is left out entirely, yet the model's own DNS list
    // is complete.
    EXPECT_TRUE(model->countries[0]->countryProtocolDns.empty());
    EXPECT_EQ(model->dns.size(), 3u);

    setCopyFailureHook([](std::string_view name) { return name == "ZephProtocol"; });
    model = convert();
    EXPECT_TRUE(model->countries[0]->countryProtocolDns.empty());
    // Switch entries depend on protocol copies as well, so they disappear together with the links.
    EXPECT_TRUE(model->protocols[0]->protocolSwitch.empty());
    // The OpenVPN entry holds the converted protocol itself.
    EXPECT_EQ(model->ovpn_configuration[0]->protocols[0]->protocols, model->protocols[0]);

    setCopyFailureHook([](std::string_view name) { return name == "ZephCityProtocolDns"; });
    model = convert();
    EXPECT_TRUE(model->cities[0]->cityProtocolDns.empty());
    // Only the city's links are lost, because country links are of another class.
    EXPECT_EQ(model->countries[0]->countryProtocolDns.size(), 2u);
}

// References to nothing are dropped and nothing recurses: a protocol that switches to itself
// and a switch entry with switches of its own give a finite model.
TEST_F(LocalDataModelConversionTest, UnknownAndSelfReferencesEndInAFiniteModel) {
    std::string nested = R"({"protocol": "UDP"})";
    // Each pass wraps the text once more, so the outermost UDP ends up with twenty levels of
    // switches beneath it.
    for (int depth = 0; depth < 20; ++depth)
        nested = R"({"protocol": "UDP", "protocol_switch": [)" + nested + "]}";
    auto model =
        LocalDataModelConversion::makeLocalDataModel(document(R"({"protocols": [)" + nested + R"(],
            "countries": [{"country": "AT", "protocols": [{"protocol": "UDP",
                                                           "dns": [{"dns_id": 5}]}]}],
            "dns": [{"id": 5}],
            "groups": [{"id": "g", "protocols": [{"protocol": "UDP"}, {"protocol": "TCP"}],
                        "packages": [{"id": "p"}], "purposes": [{"id": 1}]}]})")
                                                         .get());
    ASSERT_EQ(model->protocols.size(), 1u);
    ASSERT_EQ(model->protocols[0]->protocolSwitch.size(), 1u);
    // Conversion stops after one level: the switch entry exists, but its own list is empty
    // although the document nests further.
    EXPECT_TRUE(model->protocols[0]->protocolSwitch[0]->protocolSwitch.empty());
    EXPECT_EQ(model->countries[0]->countryProtocolDns.size(), 1u);
    // The group names UDP and TCP but only UDP is in the document's protocol list. Its package and
    // purpose are dropped for the same reason.
    EXPECT_EQ(model->groups[0]->protocols.size(), 1u);
    EXPECT_TRUE(model->groups[0]->packages.empty());
    EXPECT_TRUE(model->groups[0]->purposes.empty());
    // A rough bound on the output, which would be exceeded if the nesting were expanded over and
    // over.
    EXPECT_LT(model->toJson().dump().size(), 4000u);
}

TEST_F(LocalDataModelConversionTest, NumbersOrTextsByTheirRules) {
    auto model = LocalDataModelConversion::makeLocalDataModel(document(R"({
        "custom_attributes": [{"id": "m"}],
        "data_centers": [{"id": 1, "custom_attributes": [
            {"id": "m", "value": 42}, {"id": "m", "value": -7}, {"id": "m", "value": "0042"},
            {"id": "m"}]}],
        "protocols": [{"protocol": "A", "port_number": 500}, {"protocol": "B", "port_number": "1194"},
                      {"protocol": "C", "port_number": " 1194"}, {"protocol": "D", "port_number": "1a"},
                      {"protocol": "E"}]})")
                                                                  .get());
    std::vector<std::optional<std::string>> values;
    for (const auto& object : model->data_centers[0]->custom_attributes)
        values.push_back(object->value);
    // Numbers become their decimal text, a text keeps its leading zeros, and a missing value stays
    // absent instead of becoming empty. The four entries share the id "m" and still give four
    // objects.
    EXPECT_THAT(values, ElementsAre("42", "-7", "0042", std::nullopt));
    std::vector<std::int64_t> ports;
    for (const auto& protocol : model->protocols)
        ports.push_back(protocol->port_number);
    // A text counts only if it is a number from start to end: a leading space or a trailing letter
    // gives 0, the same as no port at all.
    EXPECT_THAT(ports, ElementsAre(500, 1194, 0, 0, 0));
}

} // namespace
