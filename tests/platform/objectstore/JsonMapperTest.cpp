/*
 * Checks the translation between JSON and records in both directions: make and map read, toJson
 * writes, and toDictionary gives a second form keyed by field name. One default mapper is shared,
 * and a test that wants to steer or watch the reading builds its own around a reader function.
 * Reading is forgiving, so a value that does not fit leaves its field alone, while a wrong mapping
 * order in a class description throws when it is built. Writing must also end on records that
 * refer to each other in a ring or in a very long chain.
 */
#include "tests/platform/objectstore/ToyRecords.h"

#include "platform/objectstore/JsonMapper.h"

#include <gmock/gmock.h>

using namespace toy;
using platform::json::Json;
using testing::ElementsAre;

namespace {

const os::JsonMapper mapper;

TEST(JsonMapper, MapsEachFieldFromItsJsonKey) {
    // The two spellings of the virtual flag carry opposite values, so reading the wrong key would
    // show up in the result.
    const Json json = Json::parse(R"({
        "code": "A", "name": "Alpha", "latitude": 2, "is_virtual": true, "isVirtual": false,
        "note": "not mapped", "active": false, "seen": 1.5,
        "protocols": [{"protocol": "UDP", "port": 42.0, "protocolSwitch": [{"protocol": "TCP"}]},
                      "not an object", {"protocol": "IKEV", "port": 1.5}],
        "links": [{"id": "l1", "protocols": {"protocol": "UDP"}, "dns": {"resolverId": 7}}]
    })");
    const auto s = mapper.make<Site>(json);
    EXPECT_EQ(s->code, "A");
    EXPECT_EQ(s->name, "Alpha");
    EXPECT_EQ(s->latitude, 2.0);
    EXPECT_TRUE(s->isVirtual); // from "is_virtual" only
    EXPECT_EQ(s->note, "");    // never mapped
    EXPECT_FALSE(s->active);
    // The number counts seconds, fraction included: 1.5 becomes 1500 milliseconds since the epoch.
    EXPECT_EQ(s->seen.time_since_epoch(), std::chrono::milliseconds(1500));
    // The array has three elements, but the plain string is skipped, so the IKEV object ends up at
    // index 1 instead of 2.
    ASSERT_EQ(s->protocols.size(), 2u);
    // Written as 42.0, yet accepted for an integer field because the value is whole.
    EXPECT_EQ(s->protocols[0]->port, 42);
    EXPECT_THAT(names(s->protocols[0]->protocolSwitch), ElementsAre("TCP"));
    EXPECT_EQ(s->protocols[1]->port, 0); // 1.5 is no integer
    EXPECT_EQ(s->links.at(0)->protocols->protocol, "UDP");
    EXPECT_EQ(s->links.at(0)->dns->resolverId, 7);
}

TEST(JsonMapper, AbsentNullOrMistypedValuesLeaveTheFieldAsItIs) {
    auto s = site("A", "Alpha");
    s->protocols = {proto("UDP")};
    s->latitude = 3;
    // Each value here misfits its field: a number for a text, a text for a number, 1 for a
    // boolean, a single object for a list, and a count of seconds far beyond what a date can hold.
    mapper.map(*s, Json::parse(R"({"code": null, "name": 5, "latitude": "north",
                                   "is_virtual": 1, "protocols": {"protocol": "TCP"},
                                   "links": null, "seen": 1e300})"));
    EXPECT_EQ(s->code, "A");
    EXPECT_EQ(s->name, "Alpha");
    EXPECT_EQ(s->latitude, 3);
    EXPECT_FALSE(s->isVirtual);
    EXPECT_EQ(s->seen, os::Date{});
    EXPECT_THAT(names(s->protocols), ElementsAre("UDP"));

    mapper.map(*s, Json::parse(R"({"protocols": []})")); // an array replaces the list
    EXPECT_TRUE(s->protocols.empty());
    mapper.map(*s, Json::parse("[1, 2]")); // not an object: nothing happens
    EXPECT_EQ(s->code, "A");

    auto r = std::make_shared<Resolver>();
    // This is 2^64 - 1, too large for a signed 64-bit field, so the field keeps 0 instead of
    // wrapping round to -1.
    mapper.map(*r, Json::parse(R"({"resolverId": 18446744073709551615})"));
    EXPECT_EQ(r->resolverId, 0);
}

TEST(JsonMapper, AReaderDecidesThePlainValues) {
    // The reader replaces the default conversion of plain values. Returning an empty optional
    // means the value is not taken and the field stays as it is.
    const os::JsonMapper strict([](const os::Field& field, const Json& value) {
        std::optional<os::Value> v;
        // Only texts for integer fields are converted, so "12" becomes 12 while the hostname "h"
        // is refused and remains absent.
        if (field.kind() == os::FieldKind::Int64 && value.is_string())
            v = std::int64_t(std::stoll(value.get<std::string>()));
        return v;
    });
    const auto r = strict.make<Resolver>(Json::parse(R"({"resolverId": "12", "hostname": "h"})"));
    EXPECT_EQ(r->resolverId, 12);
    EXPECT_EQ(r->hostname, std::nullopt);
}

// Declares first before second but maps them the other way round, which lets a test tell the
// mapping order from the field order.
struct Ordered : os::RecordBase<Ordered> {
    std::string first;
    std::string second;
    std::string unmapped;
    static const os::RecordClass& descriptor() {
        // Built once, on the first call; later calls return a reference to the same description.
        static const os::RecordClass cls = os::describe<Ordered>("Ordered")
                                               .field("first", &Ordered::first)
                                               .field("second", &Ordered::second)
                                               .field("unmapped", &Ordered::unmapped, os::notMapped)
                                               .mappingOrder({"second", "first"})
                                               .build();
        return cls;
    }
};

TEST(JsonMapper, JsonIsReadInTheMappingOrder) {
    std::vector<std::string> seen;
    // Notes the field name, then hands the value to the lenient conversion, so watching the order
    // does not change what is mapped.
    const os::JsonMapper recording([&](const os::Field& field, const Json& value) {
        seen.push_back(field.name());
        return os::lenientJsonValue(field, value);
    });
    const auto r = recording.make<Ordered>(Json::parse(R"({"first": "a", "second": "b"})"));
    EXPECT_THAT(seen, ElementsAre("second", "first"));
    EXPECT_EQ(r->first, "a");
    EXPECT_EQ(os::toDictionary(*r).size(), 3u); // the dictionary keeps every field

    seen.clear();
    recording.make<Resolver>(Json::parse(R"({"active": true, "resolverId": 1, "hostname": "h"})"));
    EXPECT_THAT(seen, ElementsAre("resolverId", "hostname", "active")); // field order by default

    // A mapping order has to cover the mapped fields: leaving out "second" makes build throw. The
    // next case fails for the opposite reason, as it names a field that is not mapped.
    EXPECT_THROW(os::describe<Ordered>("Bad")
                     .field("first", &Ordered::first)
                     .field("second", &Ordered::second)
                     .mappingOrder({"first"})
                     .build(),
                 std::logic_error);
    EXPECT_THROW(os::describe<Ordered>("Bad")
                     .field("first", &Ordered::first)
                     .field("unmapped", &Ordered::unmapped, os::notMapped)
                     .mappingOrder({"first", "unmapped"})
                     .build(),
                 std::logic_error);
}

TEST(JsonMapper, WritesJsonUnderTheJsonKeysLeavingOutAbsentValues) {
    auto s = site("A");
    s->name.reset();
    s->isVirtual = true;
    s->links = {link("l1", "A", nullptr, resolver(7))};
    const Json json = mapper.toJson(*s);
    EXPECT_FALSE(json.contains("name"));
    EXPECT_FALSE(json.contains("note"));
    EXPECT_EQ(json["is_virtual"], true);
    // An empty list is still written, as an empty array, whereas an absent text or link gets no
    // key.
    EXPECT_EQ(json["protocols"], Json::array());
    EXPECT_FALSE(json["links"][0].contains("protocols"));
    EXPECT_EQ(json["links"][0]["dns"]["resolverId"], 7);
    EXPECT_EQ(json["seen"], 0.0);

    // An absent value reads back as the field's default, so only a full record round-trips.
    s->name = "Alpha";
    const Json full = mapper.toJson(*s);
    // Compares JSON with JSON: what the re-read record writes must equal what it was read from.
    EXPECT_EQ(mapper.toJson(*mapper.make<Site>(full)), full);
    // The null entry is dropped, so two entries give an array of one.
    EXPECT_EQ(mapper.toJson(os::RecordList{s, nullptr}).size(), 1u);
}

TEST(JsonMapper, TheDictionaryFormUsesFieldNamesAndEndsCycles) {
    auto udp = proto("UDP", 1194);
    auto tcp = proto("TCP", 443);
    udp->protocolSwitch = {tcp};
    tcp->protocolSwitch = {udp};
    auto s = site("A");
    s->protocols = {udp};
    const Json dictionary = os::toDictionary(*s);
    EXPECT_EQ(dictionary["note"], "");
    EXPECT_EQ(dictionary["isVirtual"], false);
    EXPECT_FALSE(dictionary.contains("is_virtual"));
    // Walks from UDP to TCP and back to UDP, the record where the ring closes.
    const Json& again = dictionary["protocols"][0]["protocolSwitch"][0]["protocolSwitch"][0];
    EXPECT_EQ(again["protocol"], "UDP");
    EXPECT_EQ(again["port"], 1194);
    EXPECT_EQ(again["protocolSwitch"], Json::array()); // reached again: plain fields only
    // The two records hold each other; emptying one list breaks the ring so that both can be
    // freed.
    udp->protocolSwitch.clear();
}

TEST(JsonMapper, DeepGraphsAreCutAtTheDepthLimit) {
    auto head = proto("P0");
    auto current = head;
    // Builds a chain with ten links more than the limit allows, so the cut must happen before the
    // chain ends by itself.
    for (int i = 1; i <= os::maxGraphDepth + 10; ++i) {
        auto next = proto("P" + std::to_string(i));
        current->protocolSwitch = {next};
        current = next;
    }
    Json json = mapper.toJson(*head);
    int depth = 0;
    while (!json["protocolSwitch"].empty()) {
        // Each step replaces the document by its only child, so depth counts the links that were
        // written.
        json = json["protocolSwitch"][0];
        ++depth;
    }
    // The head is at depth 0, so the output holds maxGraphDepth + 1 records and the remaining ten
    // are left out.
    EXPECT_EQ(depth, os::maxGraphDepth);
}

} // namespace
