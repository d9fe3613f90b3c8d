#include "platform/json/Json.h"

#include <gtest/gtest.h>

using namespace platform::json;

TEST(Json, StrictScalarConversions) {
    const auto doc = parse(R"({"i":5,"neg":-3,"whole":2.0,"frac":1.5,"big":1e30,
        "huge":18446744073709551615,"b":true,"zero":0,"s":"x","sb":"true","n":null})");
    EXPECT_EQ(getInt64(doc, "i"), 5);
    EXPECT_EQ(getInt64(doc, "neg"), -3);
    EXPECT_EQ(getInt64(doc, "whole"), 2);
    EXPECT_THROW(getInt64(doc, "frac"), DecodeError);
    EXPECT_THROW(getInt64(doc, "big"), DecodeError);
    EXPECT_THROW(getInt64(doc, "huge"), DecodeError);
    EXPECT_THROW(getInt64(doc, "s"), DecodeError);
    EXPECT_TRUE(getBool(doc, "b"));
    EXPECT_THROW(getBool(doc, "zero"), DecodeError);
    EXPECT_THROW(getBool(doc, "sb"), DecodeError);
    EXPECT_EQ(getString(doc, "s"), "x");
    EXPECT_THROW(getString(doc, "i"), DecodeError);
    EXPECT_DOUBLE_EQ(getDouble(doc, "i"), 5.0);
    EXPECT_THROW(getString(doc, "missing"), DecodeError);
    EXPECT_THROW(getString(doc, "n"), DecodeError);
}

TEST(Json, OptionalMembersAreAbsentForMissingOrNullButStrictOtherwise) {
    const auto doc = parse(R"({"n":null,"s":"x","i":1})");
    EXPECT_EQ(optString(doc, "missing"), std::nullopt);
    EXPECT_EQ(optString(doc, "n"), std::nullopt);
    EXPECT_EQ(optString(doc, "s"), "x");
    EXPECT_THROW(optString(doc, "i"), DecodeError);
    EXPECT_THROW(optInt64(doc, "s"), DecodeError);
    EXPECT_TRUE(has(doc, "s"));
    EXPECT_FALSE(has(doc, "n"));
}

TEST(Json, MalformedTextAndDeepNestingAreErrorsNotCrashes) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xff\"", "{\"a\":1}x"})
        EXPECT_FALSE(tryParse(bad)) << bad;
    const std::string deep(100000, '[');
    EXPECT_THROW(parse(deep), DecodeError);
    std::string ok = std::string(10, '[') + std::string(10, ']');
    EXPECT_NO_THROW(parse(ok, 10));
    std::string tooDeep = std::string(11, '[') + std::string(11, ']');
    EXPECT_THROW(parse(tooDeep, 10), DecodeError);
}

TEST(Json, ErrorsNameTheMemberThatFailed) {
    try {
        getInt64(parse(R"({"count":"3"})"), "count");
        FAIL();
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.path(), "count");
    }
}

TEST(Json, RequireObjectArrayWantsAnArrayOfObjectsOnly) {
    const Json good = Json::parse(R"({"list": [{"a": 1}, {}]})");
    EXPECT_EQ(requireObjectArray(good, "list").size(), 2u);
    EXPECT_TRUE(requireObjectArray(Json::parse(R"({"list": []})"), "list").empty());
    for (const char* text : {R"({})", R"({"list": null})", R"({"list": {}})",
                             R"({"list": [{}, 1]})", R"({"list": [[]]})"})
        EXPECT_THROW(requireObjectArray(Json::parse(text), "list"), DecodeError) << text;
}
