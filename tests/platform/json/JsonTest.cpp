/*
 * Pins down how JSON text is parsed and how typed values are taken out of it. The parse tests
 * cover malformed text, the nesting limit, time on a large input and the wording of errors; the
 * accessor tests cover which types convert and which throw. Failures surface as DecodeError in
 * both halves, so callers need to catch only that, except that tryParse returns an empty result
 * instead of throwing.
 */
#include "platform/json/Json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace platform::json;

TEST(Json, StrictScalarConversions) {
    const auto doc = parse(R"({"i":5,"neg":-3,"whole":2.0,"frac":1.5,"big":1e30,
        "huge":18446744073709551615,"b":true,"zero":0,"s":"x","sb":"true","n":null})");
    EXPECT_EQ(getInt64(doc, "i"), 5);
    EXPECT_EQ(getInt64(doc, "neg"), -3);
    // A float is accepted as an integer when it has no fraction, so 2.0 gives 2 while 1.5 throws.
    EXPECT_EQ(getInt64(doc, "whole"), 2);
    EXPECT_THROW(getInt64(doc, "frac"), DecodeError);
    EXPECT_THROW(getInt64(doc, "big"), DecodeError);
    // This is 2^64 - 1, above the int64 maximum of 2^63 - 1; a bare cast would turn it into -1
    // without a word.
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
    // Only a missing or null member counts as absent. A value of the wrong type still throws, so
    // bad data is not mistaken for no data.
    EXPECT_THROW(optInt64(doc, "s"), DecodeError);
    EXPECT_TRUE(has(doc, "s"));
    EXPECT_FALSE(has(doc, "n"));
}

TEST(Json, MalformedTextAndDeepNestingAreErrorsNotCrashes) {
    for (const char* bad : {"", "{", "[1,]", "{\"a\" 1}", "nul", "\"\xff\"", "{\"a\":1}x"})
        EXPECT_FALSE(tryParse(bad)) << bad;
    const std::string deep(100000, '[');
    // No depth is passed here, so this relies on the default limit to stop 100000 open brackets
    // with an exception before they can exhaust the stack.
    EXPECT_THROW(parse(deep), DecodeError);
    std::string ok = std::string(10, '[') + std::string(10, ']');
    // The limit is inclusive: 10 levels fit a depth of 10, and the 11 below do not.
    EXPECT_NO_THROW(parse(ok, 10));
    std::string tooDeep = std::string(11, '[') + std::string(11, ']');
    EXPECT_THROW(parse(tooDeep, 10), DecodeError);
}

// Brackets inside strings are text, whatever the escapes around them.
TEST(Json, NestingCountsBracketsOutsideStringsOnly) {
    // Each text comes with a depth limit and whether it fits. In the third, the escaped backslash
    // leaves the next quote to close the string, so the brackets after it count: one outer and two
    // inner make 3. The same text therefore fails with a limit of 2.
    const std::vector<std::tuple<std::string, int, bool>> cases = {
        {R"(["[[[[[[", "{{{{"])", 1, true}, {R"(["\"[[[[[["])", 1, true},
        {R"(["\\", [[]]])", 3, true},       {R"(["\\", [[]]])", 2, false},
        {R"({"k}]": [[]]})", 3, true},      {R"({"k}]": [[]]})", 2, false},
    };
    for (const auto& [text, maxDepth, fits] : cases) {
        try {
            parse(text, maxDepth);
            EXPECT_TRUE(fits) << text << " within " << maxDepth;
        } catch (const DecodeError& e) {
            EXPECT_FALSE(fits) << text << " within " << maxDepth << ": " << e.what();
            // The exact message shows that the depth check refused the text, not some syntax error
            // that would also throw DecodeError.
            EXPECT_EQ(std::string(e.what()),
                      "nesting deeper than " + std::to_string(maxDepth) + " levels");
        }
    }
}

// A wide array of objects as a hostile peer sends it (0.9 MB): the depth check costs no more than
// the parse, which is linear (checked in the parser's callback it took minutes).
TEST(Json, AWideArrayOfObjectsParsesInTimeLinearInItsSize) {
    std::string text = "[";
    for (int i = 0; i < 300000; ++i)
        text += i ? ",{}" : "{}";
    text += "]";
    const auto start = std::chrono::steady_clock::now();
    const auto document = parse(text);
    EXPECT_EQ(document.size(), 300000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10))
        << "a generous bound: it takes well under a second";
}

// The parser's message quotes the text it stopped at: never more than an excerpt of it.
TEST(Json, AParseErrorQuotesAtMostEightyCharactersOfTheText) {
    const std::string secretLike(60000, 's');
    // Each text is paired with a part its error message must contain. In the first, the opening
    // quote takes one of the 80 characters, which leaves room for 79 of the 60000 letters before
    // the ellipsis.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{\"a\": \"" + secretLike,
         "missing closing quote; last read: '\"" + std::string(79, 's') + "…'"},
        {"[" + std::string(60000, '1') + ".x]", "last read: '" + std::string(80, '1') + "…'"},
        {"{\"a\": \"x\ty\"}", "last read: '\"x<U+0009>'"},
        {"\"\xff\"", "ill-formed UTF-8 byte; last read: '\"\\xff'"},
        {"[1 2]", "unexpected number literal; expected ']'"},
        {"", "unexpected end of input; expected '[', '{', or a literal"},
        // The text may imitate the parser's own ending.
        {"\"x'; expected \u202e\u2028\u0085\u009b",
         "x'; expected \\u{202e}\\u{2028}\\u{0085}\\u{009b}'"},
    };
    for (const auto& [text, part] : cases) {
        try {
            parse(text);
            ADD_FAILURE() << text.substr(0, 40);
        } catch (const DecodeError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(part), std::string::npos) << message;
            EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
            EXPECT_FALSE(message.starts_with("[json.exception")) << message;
            // These characters can reorder or break a displayed line, so they may appear in a
            // message only in escaped form.
            for (const char* disguising : {"\u202e", "\u2028", "\u0085", "\u009b"})
                EXPECT_EQ(message.find(disguising), std::string::npos) << message;
        }
    }
}

TEST(Json, ErrorsNameTheMemberThatFailed) {
    try {
        getInt64(parse(R"({"count":"3"})"), "count");
        FAIL();
    } catch (const DecodeError& e) {
        // The path lets whoever reads the error find the member; the value is a string, and "3" is
        // not converted to a number.
        EXPECT_EQ(e.path(), "count");
    }
}

TEST(Json, RequireObjectArrayWantsAnArrayOfObjectsOnly) {
    const Json good = Json::parse(R"({"list": [{"a": 1}, {}]})");
    EXPECT_EQ(requireObjectArray(good, "list").size(), 2u);
    EXPECT_TRUE(requireObjectArray(Json::parse(R"({"list": []})"), "list").empty());
    // In turn: missing, null, an object instead of an array, one element that is no object, and an
    // array as element. One bad element is enough to reject the whole list.
    for (const char* text : {R"({})", R"({"list": null})", R"({"list": {}})",
                             R"({"list": [{}, 1]})", R"({"list": [[]]})"})
        EXPECT_THROW(requireObjectArray(Json::parse(text), "list"), DecodeError) << text;
}
