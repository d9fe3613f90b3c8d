/*
 * Checks generated inventories, deltas and the API address document against a table of the wire
 * format and against each other. The table maps each model name to its allowed keys and their
 * types, and check() walks a document recursively through it, throwing json::DecodeError with the
 * path of the first misfit. On top of that the tests compare counts, ids and cross-references
 * between countries, cities and data centres. The last test damages a good document in several
 * ways to show that the walk itself notices.
 */
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using platform::json::Json;
namespace json = platform::json;

namespace {

// The wire format, model by model: every key a model may carry and the JSON type it must have.
// Checking a document against it with the strict helpers rejects a wrong type anywhere and any
// key the decoders would silently ignore (a misspelt key is data lost).
enum class Kind { Int, Double, Bool, Text, IntOrText, Object, List };
// For Object and List, `model` must be set to a name found in wireFormat(), since check() looks it
// up there. For the other kinds it stays null and is not read.
struct Field {
    Kind kind;
    const char* model = nullptr; // for objects and list elements
};
using Model = std::map<std::string, Field>;

// Models refer to each other by name rather than by pointer, which lets them nest in themselves: a
// Protocol may list further Protocols under "protocol_switch". A new model needs an entry here and
// a field elsewhere that names it, or a test that starts from it, as with "Envelope" and
// "ApiUrls".
const std::map<std::string, Model>& wireFormat() {
    const Field flag{Kind::Bool};
    const Model flags = {{"added", flag}, {"updated", flag}, {"deleted", flag}};
    // Adds the three change flags to a model. It works on its own copy, and insert leaves a key
    // the model already has as it is. Models written without it, such as Reseller and Extras,
    // accept only the flags they list themselves.
    const auto with = [&](Model model) {
        model.insert(flags.begin(), flags.end());
        return model;
    };
    const Field text{Kind::Text};
    const Field integer{Kind::Int};
    const auto list = [](const char* model) { return Field{Kind::List, model}; };
    // Built on the first call and shared afterwards, so the reference returned stays valid for the
    // rest of the process.
    static const std::map<std::string, Model> models = {
        {"Envelope", {{"header", {Kind::Object, "Header"}}, {"body", {Kind::Object, "Inventory"}}}},
        {"Header", {{"response_code", integer}, {"message", text}}},
        {"Inventory",
         {{"reseller", {Kind::Object, "Reseller"}},
          {"data_centers", list("DataCenter")},
          {"countries", list("Country")},
          {"cities", list("City")},
          {"protocols", list("Protocol")},
          {"default_account", list("DefaultAccount")},
          {"ovpn_configuration", list("Ovpn")},
          {"smart_connect", list("SmartConnect")},
          {"channels", list("Channel")},
          {"purposes", list("Purpose")},
          {"packages", list("Package")},
          {"groups", list("Group")},
          {"dns", list("Dns")},
          {"custom_attributes", list("MasterAttribute")},
          {"extras", {Kind::Object, "Extras"}}}},
        {"Extras", {{"time_stamp", integer}, {"updated", flag}, {"override", flag}}},
        {"Reseller", {{"id", integer}, {"Uid", text}, {"updated", flag}}},
        {"DefaultAccount", with({{"vpn_username", text}, {"vpn_password", text}})},
        {"Country", with({{"country", text},
                          {"name", text},
                          {"latitude", {Kind::Double}},
                          {"longitude", {Kind::Double}},
                          {"smart_dialing_supported", flag},
                          {"acknowledgement_server", text},
                          {"data_centers", list("DataCenter")},
                          {"protocols", list("Protocol")},
                          {"custom_attributes", list("Attribute")},
                          {"rank", integer},
                          {"is_virtual", integer}})},
        {"City", with({{"id", integer},
                       {"name", text},
                       {"country", text},
                       {"data_centers", list("DataCenter")},
                       {"protocols", list("Protocol")},
                       {"custom_attributes", list("Attribute")}})},
        {"DataCenter", with({{"id", integer},
                             {"name", text},
                             {"ip", text},
                             {"hostname", text},
                             {"custom_attributes", list("Attribute")}})},
        {"MasterAttribute", with({{"id", text}, {"type", text}, {"attribute", text}})},
        {"Attribute", with({{"id", text}, {"value", {Kind::IntOrText}}})},
        {"Protocol", with({{"protocol", text},
                           {"port_number", {Kind::IntOrText}},
                           {"multiport_range", text},
                           {"configuration", text},
                           {"multiport_supported", flag},
                           {"protocol_switch", list("Protocol")},
                           {"custom_attributes", list("Attribute")},
                           {"dns", list("ProtocolDns")}})},
        {"ProtocolDns", with({{"dns_id", integer},
                              {"configuration_version", {Kind::IntOrText}},
                              {"multiport_supported", flag},
                              {"port_number", integer},
                              {"api_endpoint", integer}})},
        {"Dns", with({{"hostname", text}, {"type", text}, {"id", integer}})},
        {"Ovpn", with({{"configuration_version", text}, {"protocols", list("Protocol")}})},
        {"SmartConnect",
         with({{"id", integer}, {"name", text}, {"title", text}, {"protocols", list("Protocol")}})},
        {"Channel", with({{"id", integer},
                          {"name", text},
                          {"protocols", list("Protocol")},
                          {"custom_attributes", list("Attribute")}})},
        {"Purpose", with({{"id", integer},
                          {"name", text},
                          {"countries", list("Country")},
                          {"protocols", list("Protocol")},
                          {"custom_attributes", list("Attribute")}})},
        {"Package", with({{"id", text},
                          {"name", text},
                          {"multi_login", text},
                          {"session_limit", text},
                          {"concurrent_users", text},
                          {"accounts", text},
                          {"protocols", list("Protocol")},
                          {"channels", list("Channel")},
                          {"countries", list("Country")},
                          {"cities", list("City")},
                          {"purposes", list("Purpose")},
                          {"bandwidth", integer},
                          {"custom_attributes", list("Attribute")}})},
        {"Group", with({{"id", text},
                        {"name", text},
                        {"custom_attributes", list("Attribute")},
                        {"parent_group_id", text},
                        {"protocols", list("Protocol")},
                        {"channels", list("Channel")},
                        {"countries", list("Country")},
                        {"packages", list("Package")},
                        {"cities", list("City")},
                        {"purposes", list("Purpose")}})},
        {"ApiUrls",
         {{"base_url", text},
          {"secondary_base_url", text},
          {"auth_accessToken", text},
          {"inventory", text},
          {"data_update_interval_in_seconds", {Kind::Double}}}},
    };
    return models;
}

// Throws json::DecodeError at the first value that does not fit.
void check(const Json& value, const std::string& modelName, const std::string& path) {
    if (!value.is_object())
        throw json::DecodeError(path, "expected an object");
    // A model name missing from the table makes at() throw std::out_of_range, not DecodeError, so
    // a slip in the table does not pass for a fault in the document.
    const Model& model = wireFormat().at(modelName);
    // Walks the keys the document has, not those of the model. Every key is therefore optional
    // here: an absent one is not reported, and tests that need a key must read it themselves.
    for (const auto& [key, item] : value.items()) {
        // The path grows with each level, for example "$", then "$.body", then
        // "$.body.countries[0].rank", so an error says exactly where the value sits.
        const std::string where = path + "." + key;
        auto field = model.find(key);
        if (field == model.end())
            throw json::DecodeError(where, "key not in the " + modelName + " model");
        // The values returned by the json helpers are dropped; they are called only because they
        // throw on a wrong type.
        switch (field->second.kind) {
        case Kind::Int:
            json::asInt64(item, where);
            break;
        case Kind::Double:
            json::asDouble(item, where);
            break;
        case Kind::Bool:
            json::asBool(item, where);
            break;
        case Kind::Text:
            json::asString(item, where);
            break;
        case Kind::IntOrText:
            // Text passes as it is; anything else must be an integer, so a Boolean or a list is
            // still refused.
            if (!item.is_string())
                json::asInt64(item, where);
            break;
        case Kind::Object:
            check(item, field->second.model, where);
            break;
        case Kind::List:
            if (!item.is_array())
                throw json::DecodeError(where, "expected a list");
            // Elements go through the object check at the top, so a null or a bare number in a
            // list is refused under its index. An empty list passes.
            for (std::size_t i = 0; i < item.size(); ++i)
                check(item[i], field->second.model, where + "[" + std::to_string(i) + "]");
            break;
        }
    }
}

// Collects the ids of a list of entries. Duplicates collapse, so comparing the size of the result
// with the expected count also proves the ids distinct: entries 7, 7 and 8 give a size of 2, not
// 3.
std::set<std::int64_t> ids(const Json& list) {
    std::set<std::int64_t> result;
    for (const auto& item : list)
        result.insert(json::getInt64(item, "id"));
    return result;
}

} // namespace

TEST(InventoryGenerator, EverySizeIsWellFormedInTheWireFormat) {
    for (auto size : {inventorygen::Size::S, inventorygen::Size::M, inventorygen::Size::L}) {
        inventorygen::Options options;
        options.size = size;
        // The expected numbers come from the generator's own table of sizes, so changing a size
        // there needs no change here.
        const auto counts = inventorygen::countsFor(size);
        // Tells the sizes apart in a failure message by their number of countries.
        SCOPED_TRACE(counts.countries);
        // From text, as a client gets it: the depth-bounded parser, then the strict walk.
        const auto text =
            json::dump(inventorygen::envelope(inventorygen::generateInventory(options)));
        const Json envelope = json::parse(text);
        // Stops the test here on a misfit, because the lookups below rely on the shapes this walk
        // has confirmed.
        ASSERT_NO_THROW(check(envelope, "Envelope", "$"));
        EXPECT_EQ(json::getInt64(envelope["header"], "response_code"), 1);

        const Json& body = envelope["body"];
        EXPECT_EQ(body["countries"].size(), std::size_t(counts.countries));
        EXPECT_EQ(body["cities"].size(), std::size_t(counts.cities));
        EXPECT_EQ(body["data_centers"].size(), std::size_t(counts.dataCenters));
        // The list lengths were compared above; these two lines add that no id is used twice.
        EXPECT_EQ(ids(body["cities"]).size(), std::size_t(counts.cities));
        EXPECT_EQ(ids(body["data_centers"]).size(), std::size_t(counts.dataCenters));

        // Every city names a listed country, and each data centre sits in one city and in that
        // city's country.
        std::map<std::string, std::set<std::int64_t>> countryDataCenters;
        for (const auto& country : body["countries"])
            countryDataCenters[json::getString(country, "country")] = ids(country["data_centers"]);
        // Two countries with the same code would share one map entry and leave the map too small.
        EXPECT_EQ(countryDataCenters.size(), std::size_t(counts.countries));
        // A multiset, so that a data centre listed in two cities is counted twice and not hidden.
        std::multiset<std::int64_t> inCities;
        for (const auto& city : body["cities"]) {
            // at() throws when a city names a country that is not listed, which fails the test.
            const auto& ofCountry = countryDataCenters.at(json::getString(city, "country"));
            for (auto id : ids(city["data_centers"])) {
                EXPECT_TRUE(ofCountry.count(id));
                inCities.insert(id);
            }
        }
        // Together the two checks mean that each data centre sits in exactly one city. With three
        // centres, one listed in two cities gives 4 entries instead of 3, and one left out while
        // another is doubled gives 3 entries but a different set.
        EXPECT_EQ(inCities.size(), std::size_t(counts.dataCenters));
        EXPECT_EQ(std::set<std::int64_t>(inCities.begin(), inCities.end()),
                  ids(body["data_centers"]));
        EXPECT_EQ(json::getInt64(body["extras"], "time_stamp"), options.timestamp);
        EXPECT_EQ(json::getString(body["reseller"], "Uid"), options.resellerUid);
    }
}

TEST(InventoryGenerator, TheSeedFixesTheDocument) {
    // a and b keep the same default options, while c differs in its seed alone. Equal options must
    // give equal documents, so the generator may not draw on the clock or on other outside state.
    inventorygen::Options a, b, c;
    c.seed = 99;
    EXPECT_EQ(inventorygen::generateInventory(a), inventorygen::generateInventory(b));
    EXPECT_NE(inventorygen::generateInventory(a), inventorygen::generateInventory(c));
    EXPECT_EQ(inventorygen::generateDelta(a, {}), inventorygen::generateDelta(b, {}));
}

TEST(InventoryGenerator, DeltaMarksUpdatedDeletedAndAddedEntriesAgainstItsBase) {
    const inventorygen::Options base;
    const Json full = inventorygen::generateInventory(base);
    inventorygen::DeltaOptions options;
    options.updatedCountries = 4;
    options.deletedCities = 3;
    options.addedDataCenters = 6;
    // Set apart from the base time, so the check below can tell the delta's own time stamp from
    // one copied from the full inventory.
    options.timestamp = base.timestamp + 60;
    const Json delta = inventorygen::generateDelta(base, options);
    // A delta has no envelope around it, so the walk starts at the Inventory model.
    ASSERT_NO_THROW(check(delta, "Inventory", "$"));
    EXPECT_EQ(json::getInt64(delta["extras"], "time_stamp"), base.timestamp + 60);
    EXPECT_FALSE(json::getBool(delta["extras"], "override"));

    std::set<std::string> codes;
    for (const auto& country : full["countries"])
        codes.insert(json::getString(country, "country"));
    ASSERT_EQ(delta["countries"].size(), 4u);
    // Four entries with four different codes: a country sent twice would leave this set with fewer
    // than 4.
    std::set<std::string> updated;
    for (const auto& country : delta["countries"]) {
        EXPECT_TRUE(json::getBool(country, "updated"));
        EXPECT_TRUE(codes.count(json::getString(country, "country")));
        updated.insert(json::getString(country, "country"));
    }
    EXPECT_EQ(updated.size(), 4u);

    const auto baseCities = ids(full["cities"]);
    const auto baseDataCenters = ids(full["data_centers"]);
    int deleted = 0;
    std::set<std::int64_t> updatedCities;
    for (const auto& city : delta["cities"]) {
        EXPECT_TRUE(baseCities.count(json::getInt64(city, "id")));
        // The deleted flag may be absent, which counts as false. It is looked at first, so a
        // deleted city is never taken for an updated one, even if it carries both flags.
        if (json::optBool(city, "deleted").value_or(false))
            ++deleted;
        else if (json::getBool(city, "updated"))
            updatedCities.insert(json::getInt64(city, "id"));
    }
    // Only the deleted cities have a fixed number. The list also holds cities sent for their new
    // data centres, so its full length is not compared.
    EXPECT_EQ(deleted, 3);
    ASSERT_EQ(delta["data_centers"].size(), 6u);
    for (const auto& dc : delta["data_centers"]) {
        EXPECT_TRUE(json::getBool(dc, "added"));
        // An added data centre needs an id the base does not use, or it could not be told from an
        // existing entry.
        EXPECT_FALSE(baseDataCenters.count(json::getInt64(dc, "id")));
    }
    // Each new data centre is listed in a city sent as updated.
    std::set<std::int64_t> listed;
    // Only cities collected as updated count here, so a new data centre listed solely in a deleted
    // city would fail the check below.
    for (const auto& city : delta["cities"])
        if (updatedCities.count(json::getInt64(city, "id")))
            for (auto id : ids(city["data_centers"]))
                listed.insert(id);
    for (auto id : ids(delta["data_centers"]))
        EXPECT_TRUE(listed.count(id));
}

TEST(InventoryGenerator, ApiUrlsDocumentUsesTheWireKeys) {
    // The base addresses end with a slash and the paths expected below start without one.
    const Json document = inventorygen::apiUrlsDocument("http://a/api/", "http://a/api2/", 60);
    ASSERT_NO_THROW(check(document, "ApiUrls", "$"));
    EXPECT_EQ(json::getString(document, "inventory"), "bpc/v3/reseller/inventory");
    EXPECT_EQ(json::getString(document, "auth_accessToken"), "auth/v1/accessToken");
    EXPECT_EQ(json::getDouble(document, "data_update_interval_in_seconds"), 60.0);
}

TEST(InventoryGenerator, TheWireFormatCheckCatchesWhatDecodersWouldReject) {
    const Json good = inventorygen::generateInventory({});
    // The first fault uses a key the Country model lacks. The others put a wrong type under a
    // known place, including "is_virtual", which the wire format holds as an integer although it
    // reads like a flag.
    const std::vector<std::pair<const char*, std::function<void(Json&)>>> faults = {
        {"flag under its field name", [](Json& d) { d["countries"][0]["is_added"] = true; }},
        {"number as text", [](Json& d) { d["cities"][0]["id"] = "1000"; }},
        {"flag as number", [](Json& d) { d["dns"][0]["added"] = 1; }},
        {"fraction as integer", [](Json& d) { d["countries"][1]["rank"] = 1.5; }},
        {"null element", [](Json& d) { d["data_centers"].push_back(nullptr); }},
        {"virtual as Boolean", [](Json& d) { d["countries"][2]["is_virtual"] = true; }},
    };
    for (const auto& [name, fault] : faults) {
        // Each fault is applied to a fresh copy, so an exception can only come from that one and
        // not from an earlier fault.
        Json broken = good;
        fault(broken);
        EXPECT_THROW(check(broken, "Inventory", "$"), json::DecodeError) << name;
    }
}
