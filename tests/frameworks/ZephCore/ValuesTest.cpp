/*
 * Pins down the edge cases of two small value helpers: a JSON value that holds either a whole
 * number or a text, and the joining of a base URL with an end point. The tests work from tables of
 * inputs, and each failure message names its row.
 */
#include "frameworks/ZephCore/CoreHelperMethods.h"
#include "frameworks/ZephCore/IntOrString.h"
#include "platform/json/Json.h"

#include <gtest/gtest.h>

using namespace zephcore;
using platform::json::DecodeError;
using platform::json::parse;

TEST(IntOrString, AWholeNumberOrATextAndNothingElse) {
    const auto port = IntOrString::fromJson(parse("443"));
    EXPECT_EQ(port.intValue(), 443);
    EXPECT_FALSE(port.stringValue());
    const auto text = IntOrString::fromJson(parse(R"("443")"));
    EXPECT_EQ(text.stringValue(), "443");
    EXPECT_FALSE(text.intValue());
    EXPECT_NE(port, text);
    // A fraction of zero still counts as whole, so 42.0 reads as 42, while 1.5 below is rejected.
    EXPECT_EQ(IntOrString::fromJson(parse("42.0")).intValue(), 42);
    EXPECT_EQ(IntOrString::fromJson(parse("9223372036854775807")).intValue(), INT64_MAX);

    // The last entry is 2^64 - 1, beyond the signed 64-bit maximum accepted above, so it must
    // throw rather than wrap to -1.
    for (const char* bad : {"1.5", "true", "null", "{}", "[]", "18446744073709551615"})
        EXPECT_THROW(IntOrString::fromJson(parse(bad)), DecodeError) << bad;
}

TEST(IntOrString, EncodesBackAndReadsAsText) {
    // Parsed values are compared, not spellings. The text 007 must keep its zeros and not turn
    // into the number 7.
    for (const char* json : {"-7", "0", R"("abc")", R"("")", R"("007")"})
        EXPECT_EQ(IntOrString::fromJson(parse(json)).toJson(), parse(json)) << json;
    EXPECT_EQ(IntOrString(std::int64_t{-12}).text(), "-12");
    EXPECT_EQ(IntOrString(std::int64_t{0}).text(), "0");
    EXPECT_EQ(IntOrString(std::string("007")).text(), "007");
}

TEST(CoreHelperMethods, MakeUrlJoinsWithExactlyOneSlash) {
    struct Case {
        const char* base;
        const char* endPoint;
        const char* url;
    } cases[] = {
        {"https://api.example/", "auth/v1/accessToken", "https://api.example/auth/v1/accessToken"},
        {"https://api.example", "auth/v1/accessToken", "https://api.example/auth/v1/accessToken"},
        {"https://api.example/", "/auth", "https://api.example/auth"},
        {"https://api.example/v3", "/a/b/", "https://api.example/v3/a/b/"},
        {"https://api.example/", "", "https://api.example/"},
        {"", "bpc/v3/reseller/inventory", "bpc/v3/reseller/inventory"},
        {"", "", ""},
    };
    // Only the seam changes: v3 joined with /a/b/ keeps the closing slash, and an empty base gains
    // no leading one.
    for (const auto& c : cases)
        EXPECT_EQ(CoreHelperMethods::makeUrl(c.base, c.endPoint), c.url)
            << c.base << " + " << c.endPoint;
}
