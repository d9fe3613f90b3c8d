/*
 * Takes stored values through encodeDefaultsValue and back through decodeDefaultsValue, which must
 * give an equal value for sound text and nullopt, not a partial value, for text of a wrong shape
 * or range.
 */
#include "platform/defaults/DefaultsCoding.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using platform::DefaultsValue;
using namespace std::chrono;

TEST(DefaultsCoding, StoredFormsRoundTripAndDamagedOnesReadAsNothing) {
    const DefaultsValue nested = DefaultsValue::Dictionary{
        {"list", DefaultsValue::Array{3, "x", platform::Data{0, 1, 2}, 1.5, true}}};
    // Largest whole microsecond count that fits in 64-bit nanoseconds: 9223372036854775807 / 1000
    // = 9223372036854775. The first damaged date below is one more.
    const auto latest = microseconds(duration_cast<microseconds>(nanoseconds::max()).count());
    for (const DefaultsValue& value :
         {nested, DefaultsValue(platform::Date(latest)), DefaultsValue(platform::Date(-latest))})
        EXPECT_EQ(platform::decodeDefaultsValue(platform::encodeDefaultsValue(value)), value);

    for (const char* damaged :
         {R"({"date": 9223372036854776})",   // beyond 2262: a date counts nanoseconds
          R"({"date": -11700000000000001})", // before 1677
          R"({"date": 1.5})", R"({"int": "3"})", R"({"data": "A"})", R"({"bool": 1, "int": 1})",
          R"({"array": [{"int": 3}, {"unknown": 1}]})", "[]", "not json"})
        EXPECT_EQ(platform::decodeDefaultsValue(damaged), std::nullopt) << damaged;
}

} // namespace
