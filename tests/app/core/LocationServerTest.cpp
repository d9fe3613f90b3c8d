/*
 * Fixes two ways of reaching a server row's fields: conversion to and from JSON, and access by
 * field name. JSON carries ten plain fields and leaves nested servers and data centres out, so a
 * row that is written and read back loses them. Reading is strict about required keys and value
 * types and throws when they don't fit. Access by name covers a smaller set of fields and reports
 * failure through its result instead.
 */
#include "app/core/LocationServer.h"
#include "app/locations/ZephBPC.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <functional>

using Json = nlohmann::json;
using Server = ZephBPC::Server;

namespace {

// A valid row with all ten keys, from which each failing case departs by one change. The latency
// is the largest signed 64-bit value, the one a row without a measurement writes, and it has to
// stay an integer because a double can't hold it exactly.
Json fullRow() {
    return Json::parse(R"({"id":"DE","type":0,"host":"","code":"DE","name":"Germany",
        "latency":9223372036854775807,"favorite":true,"p2p":true,"priority":3,"ip":""})");
}

} // namespace

TEST(ServerJson, ANewRowWritesItsDefaults) {
    const Server row("7", "Berlin", ZephBPC::ServerType::City, "DE");
    const Json written = row;
    EXPECT_EQ(written, Json::parse(R"({"id":"7","type":1,"host":"","code":"DE","name":"Berlin",
        "latency":9223372036854775807,"favorite":false,"p2p":false,"priority":0,"ip":""})"));
}

TEST(ServerJson, RoundTripKeepsTheTenFieldsAndDropsCitiesAndDataCentres) {
    Server country("DE", "Germany", ZephBPC::ServerType::Country, "DE");
    // Both nested lists are filled so that their absence after reading proves they were dropped,
    // not merely empty from the start.
    country.servers =
        std::vector{std::make_shared<Server>("7", "Berlin", ZephBPC::ServerType::City, "DE")};
    country.dataCenters = std::vector<ZephBPC::DataCenter>{{1, 20, "192.0.2.1", "dc1"}};
    country.host = "de.example";
    country.ip = "192.0.2.9";
    country.favorite = true;
    country.p2p = true;
    country.priority = -2;
    const Json written = country;
    EXPECT_EQ(written.size(), 10u);
    const auto read = written.get<Server>();
    // Comparing the JSON of both rows covers the ten fields in one go.
    EXPECT_EQ(Json(read), written);
    EXPECT_EQ(read.latency, Server::noLatency);
    EXPECT_FALSE(read.servers);
    EXPECT_FALSE(read.dataCenters);
}

TEST(ServerJson, ReadingChecksRequiredKeysTypesAndTheServerType) {
    struct Case {
        const char* what;
        std::function<void(Json&)> change;
        bool reads;
    };
    // Only p2p and priority may be absent, unknown keys are ignored, and types run from 0 to 3.
    // Values aren't coerced: the JSON library would by itself cut a latency of 1.5 down to 1, so
    // the reader must check for an integer.
    const Case cases[] = {
        {"unchanged", [](Json&) {}, true},
        {"no p2p, no priority",
         [](Json& j) {
             j.erase("p2p");
             j.erase("priority");
         },
         true},
        {"unknown key", [](Json& j) { j["extra"] = 1; }, true},
        {"type 3", [](Json& j) { j["type"] = 3; }, true},
        {"type 4", [](Json& j) { j["type"] = 4; }, false},
        {"type -1", [](Json& j) { j["type"] = -1; }, false},
        {"no ip", [](Json& j) { j.erase("ip"); }, false},
        {"no host", [](Json& j) { j.erase("host"); }, false},
        {"no favorite", [](Json& j) { j.erase("favorite"); }, false},
        {"latency as text", [](Json& j) { j["latency"] = "5"; }, false},
        {"latency 1.5", [](Json& j) { j["latency"] = 1.5; }, false},
        {"p2p as number", [](Json& j) { j["p2p"] = 1; }, false},
        {"name null", [](Json& j) { j["name"] = nullptr; }, false},
        {"not an object", [](Json& j) { j = Json::array(); }, false},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that changes don't add up.
        Json j = fullRow();
        c.change(j);
        if (c.reads) {
            EXPECT_NO_THROW(j.get<Server>()) << c.what;
        } else {
            // Accepts any standard exception, so the kind of error isn't part of the contract.
            EXPECT_THROW(j.get<Server>(), std::exception) << c.what;
        }
    }
    // Checks what the optional keys turn into when absent, which the table above doesn't look at:
    // false and 0.
    const auto row = Json::parse(R"({"id":"x","type":3,"host":"h","code":"NL","name":"n",
        "latency":5,"favorite":false,"ip":"192.0.2.3"})")
                         .get<Server>();
    EXPECT_EQ(row.type, ZephBPC::ServerType::DedicatedIp);
    EXPECT_FALSE(row.p2p);
    EXPECT_EQ(row.priority, 0);
}

TEST(ServerKeyValues, SixFieldsAreReachedByName) {
    Server row("7", "Berlin", ZephBPC::ServerType::City, "DE");
    using Value = Server::KeyValue;
    EXPECT_EQ(row.value("code"), Value(std::string("DE")));
    EXPECT_EQ(row.value("name"), Value(std::string("Berlin")));
    EXPECT_EQ(row.value("latency"), Value(Server::noLatency));
    EXPECT_EQ(row.value("favorite"), Value(false));
    EXPECT_EQ(row.value("p2p"), Value(false));
    EXPECT_EQ(row.value("priority"), Value(std::int64_t{0}));
    // These include real fields that are kept out of access by name. Matching is case-sensitive,
    // so Name isn't name.
    for (const char* hidden : {"id", "type", "host", "ip", "servers", "dataCenters", "Name", ""})
        EXPECT_FALSE(row.value(hidden)) << hidden;

    EXPECT_TRUE(row.setValue("p2p", true));
    EXPECT_TRUE(row.setValue("latency", std::int64_t{12}));
    EXPECT_TRUE(row.setValue("name", std::string("Berlin Mitte")));
    // The value must have the field's own kind. True isn't converted to 1, and the checks below
    // confirm that a refused call leaves the field as it was.
    EXPECT_FALSE(row.setValue("priority", true)); // wrong kind
    EXPECT_FALSE(row.setValue("id", std::string("8")));
    EXPECT_TRUE(row.p2p);
    EXPECT_EQ(row.latency, 12);
    EXPECT_EQ(row.name, "Berlin Mitte");
    EXPECT_EQ(row.priority, 0);
    EXPECT_EQ(row.id, "7");
}
