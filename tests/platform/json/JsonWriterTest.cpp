/*
 * Holds the streaming JsonWriter to the output of dumpTo, byte for byte. Each sample tree is
 * written twice to a file, once by dumpTo and once by writeTree, which walks the tree and replays
 * it as writer events, and the two texts are compared at several indents. The samples aim at
 * escapes, invalid UTF-8, extreme numbers and output larger than the writer's buffer. A separate
 * test checks that a failed write shows in ok().
 */
#include "platform/json/FileDump.h"
#include "platform/json/Json.h"
#include "platform/json/JsonWriter.h"
#include "tests/support/WrittenText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace platform::json;
using testsupport::writtenText;

namespace {

// Writes a tree event by event, members in the tree's (sorted) order.
void writeTree(JsonWriter& writer, const Json& value) {
    switch (value.type()) {
    case Json::value_t::object:
        writer.beginObject();
        // The key event has to come right before the events of its value, which may themselves be
        // a whole nested container.
        for (const auto& [key, member] : value.items()) {
            writer.key(key);
            writeTree(writer, member);
        }
        writer.endObject();
        break;
    case Json::value_t::array:
        writer.beginArray();
        for (const auto& element : value)
            writeTree(writer, element);
        writer.endArray();
        break;
    case Json::value_t::string:
        writer.value(std::string_view(value.get_ref<const std::string&>()));
        break;
    case Json::value_t::number_integer:
        writer.value(value.get<std::int64_t>());
        break;
    case Json::value_t::number_float:
        writer.value(value.get<double>());
        break;
    case Json::value_t::boolean:
        writer.value(value.get<bool>());
        break;
    // Anything not listed above is written as null. That includes number_unsigned, the type
    // nlohmann's parser gives to non-negative integers, so build sample trees from signed C++
    // values, as below, or add a case.
    default:
        writer.null();
    }
}

// The string ends at the first NUL in bytes, so the sample with an embedded NUL below is built
// with an explicit length of 10 instead.
Json text(const char* bytes) { return Json(std::string(bytes)); }

} // namespace

TEST(JsonWriter, WritesExactlyWhatTheTreeDumpWrites) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    Json deep = Json::array();
    for (int i = 0; i < 24; ++i) // deeper than one run of indenting spaces
        deep = Json{{"level", i}, {"next", std::move(deep)}};
    // Indented deeper than the writer's block of 8 KiB holds.
    Json deeper = 1;
    // Only the indent of 4 gets past the block: 2100 levels times 4 is 8400 spaces, more than
    // 8192, while an indent of 2 gives 4200.
    for (int i = 0; i < 2100; ++i)
        deeper = Json::array({std::move(deeper)});
    // Longer than the writer's block: one text, and many small pieces.
    const std::string longText(20000, 'x');
    Json many = Json::array();
    for (int i = 0; i < 3000; ++i)
        many.push_back(Json{{"key " + std::to_string(i), "v\"" + std::to_string(i)}});

    const Json values[] = {
        // Texts: escapes, control characters, DEL, multi-byte and invalid UTF-8.
        text(""),
        text("plain ASCII text"),
        text("quote \" backslash \\ slash /"),
        text("\x01\x02\x03\x04\x05\x06\x07\b\t\n\x0b\f\r\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17"
             "\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f\x7f"),
        Json(std::string("nul\0inside", 10)),
        text("Zürich € 東京 😀"),
        text("bad \xff byte"),
        text("cut \xe2\x82"),
        text("\xc3"),
        text("overlong \xc0\xaf, surrogate \xed\xa0\x80, then \xf0\x9f\x98"),
        Json(longText),
        Json(longText + "\n" + longText),
        Json{{longText, longText}},
        // Numbers.
        Json(std::int64_t{0}),
        Json(std::int64_t{-1}),
        Json(std::numeric_limits<std::int64_t>::min()),
        Json(std::numeric_limits<std::int64_t>::max()),
        Json(0.1),
        Json(1.0),
        Json(-0.0),
        Json(1e+100),
        Json(1e-7),
        Json(123456789012345680.0),
        Json(5e-324),
        Json(std::numeric_limits<double>::max()),
        Json(nan),
        Json(inf),
        Json(-inf),
        Json(true),
        Json(false),
        Json(nullptr),
        // Containers.
        Json::object(),
        Json::array(),
        Json::array({Json::array(), Json::object()}),
        Json{{"b", Json::object()}, {"a", Json::array()}},
        Json{{"zeta", 1},
             {"Alpha", "x"},
             {"alpha", Json::array({1, 2.5, "three", nullptr, true})},
             {"k\"ey\n", text("v\xfe")},
             {"ünï", Json{{"inner", Json::array({Json{{"x", -0.5}}})}}}},
        deep,
        deeper,
        many,
    };
    for (const Json& value : values) {
        // In nlohmann's convention -1 means compact output on one line, and 0 means line breaks
        // without leading spaces.
        for (const int indent : {2, -1, 0, 4}) {
            SCOPED_TRACE(dump(value) + " indent " + std::to_string(indent));
            const std::string expected =
                writtenText([&](std::FILE* file) { dumpTo(file, value, indent); });
            // The writer lives only inside the callback, so it is destroyed before writtenText
            // returns the text to compare.
            const std::string written = writtenText([&](std::FILE* file) {
                JsonWriter writer(file, indent);
                writeTree(writer, value);
                EXPECT_TRUE(writer.ok());
            });
            EXPECT_EQ(written, expected);
        }
    }
}

TEST(JsonWriter, AFailedWriteIsReported) {
    // A stream opened for reading refuses every write, whatever the device behind it.
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_TRUE(readOnly);
    {
        // The document is only a few bytes, far below the writer's block, so ok() has to report
        // the failure even when no full block was ever due. The inner scope ends the writer before
        // fclose, since it must not outlive its file.
        JsonWriter writer(readOnly, 2);
        writer.beginObject();
        writer.key("k");
        writer.value(std::string_view("v\xff"));
        writer.endObject();
        EXPECT_FALSE(writer.ok());
    }
    std::fclose(readOnly);
}
