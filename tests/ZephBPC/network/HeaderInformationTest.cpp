/*
 * Checks the three ways to fill a HeaderInformation record, from reply fields, from a file's
 * attributes and from JSON, and the HTTP date parser that reply records depend on. Much of it is
 * about telling an absent value from an empty one. A plain record starts with empty text and
 * length 0, and a file record keeps that empty text. Records read from a reply or from JSON leave
 * a missing field unset instead.
 */
#include "ZephBPC/network/HeaderInformation.h"
#include "platform/http/HttpHeaders.h"
#include "platform/json/Json.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <locale>

using namespace std::chrono;
using zephbpc::HeaderInformation;

namespace {

// Builds a UTC time in whole seconds. It does not check its arguments, so rows with an impossible
// date expect nullopt and don't call it.
sys_seconds at(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
    return sys_days(year{y} / month{m} / day{d}) + hours(hh) + minutes(mm) + seconds(ss);
}

TEST(HeaderInformationTest, ReadsHttpDates) {
    const auto nov1994 = at(1994, 11, 6, 8, 49, 37);
    // An offset is subtracted to reach UTC: 10:49:37 +0200 is 08:49:37, and 03:19:37 -0530 is
    // 03:19:37 plus 5:30, again 08:49:37. Letter case and a one-digit day are accepted, but a zone
    // is required. 29 February passes in 2028 and fails in 2027, which is no leap year.
    const std::pair<const char*, std::optional<sys_seconds>> cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov1994},
        {"Sun, 06 Nov 1994 08:49:37 UTC", nov1994},
        {"Sun, 06 Nov 1994 08:49:37 +0000", nov1994},
        {"Sun, 06 Nov 1994 10:49:37 +0200", nov1994},
        {"Sun, 06 Nov 1994 03:19:37 -0530", nov1994},
        {"sun, 6 nov 1994 08:49:37 GMT", nov1994},
        {"Tue, 29 Feb 2028 23:59:59 GMT", at(2028, 2, 29, 23, 59, 59)},
        {"Thu, 01 Jan 1970 00:00:00 GMT", at(1970, 1, 1, 0, 0, 0)},
        // Not the form: another layout, names in another language, out-of-range values.
        {"Sunday, 06-Nov-94 08:49:37 GMT", std::nullopt},
        {"Sun Nov  6 08:49:37 1994", std::nullopt},
        {"So, 06 Nov. 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 CET", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT trailing", std::nullopt},
        {"Tue, 29 Feb 2027 12:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 +2400", std::nullopt},
        {"", std::nullopt},
        // Dates count nanoseconds since 1970 in 64 bits: 1677-09-21 00:12:44 to 2262-04-11
        // 23:47:16.
        {"Fri, 11 Apr 2262 23:47:16 GMT", at(2262, 4, 11, 23, 47, 16)},
        {"Fri, 11 Apr 2262 23:47:17 GMT", std::nullopt},
        {"Sun, 06 Nov 9194 08:49:37 UTC", std::nullopt},
        {"Tue, 21 Sep 1677 00:12:44 GMT", at(1677, 9, 21, 0, 12, 44)},
        {"Tue, 21 Sep 1677 00:12:43 GMT", std::nullopt},
        {"Mon, 01 Jan 0000 00:00:00 GMT", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto parsed = HeaderInformation::parseHttpDate(text);
        // An assertion, so that a mismatch ends the test before the empty side is dereferenced
        // below.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(*parsed, *expected) << text;
        }
    }
}

TEST(HeaderInformationTest, DatesParseWhateverTheProcessLocale) {
    // A German process locale names the month "Okt." and the day "So." in its own formats;
    // reply dates still parse.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // A null result means the locale is not installed. The std::locale constructor below would
    // throw in that case, so this test has to come first.
    if (!german)
        GTEST_SKIP()
            << "no German locale on this machine (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    // C++ streams follow this global locale and C functions such as strptime the one set above, so
    // a parser built on either would be caught.
    std::locale::global(std::locale("de_DE.UTF-8"));
    platform::HttpHeaders headers;
    // The odd letter case of the names also shows that fields are found without regard to case.
    headers.add("last-modified", "Sun, 06 Oct 2024 08:49:37 GMT");
    headers.add("DATE", "Mon, 07 Oct 2024 10:00:00 GMT");
    const auto record = HeaderInformation::fromHeaders(headers);
    // The locale belongs to the whole process, so it goes back to the classic one before later
    // tests run in it.
    std::locale::global(std::locale::classic());
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(record->lastModified, at(2024, 10, 6, 8, 49, 37));
    EXPECT_EQ(record->date, at(2024, 10, 7, 10, 0, 0));
}

TEST(HeaderInformationTest, ReplyRecord) {
    platform::HttpHeaders headers;
    headers.add("accept-ranges", "bytes");
    headers.add("Content-Length", "1234");
    headers.add("content-type", "application/json");
    headers.add("ETag", "\"abc\"");
    headers.add("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
    headers.add("Date", "yesterday");
    const auto record = HeaderInformation::fromHeaders(headers);
    EXPECT_EQ(record->acceptRanges, "bytes");
    EXPECT_EQ(record->contentType, "application/json");
    EXPECT_EQ(record->etag, "\"abc\"");
    EXPECT_EQ(record->lastModified, at(1994, 11, 6, 8, 49, 37));
    // A date that does not parse is absent; so are missing fields (not empty) and the length,
    // which reply fields only give as text.
    EXPECT_FALSE(record->date);
    EXPECT_FALSE(record->server);
    EXPECT_FALSE(record->contentLength);
}

TEST(HeaderInformationTest, FileRecord) {
    const HeaderInformation plain;
    EXPECT_EQ(plain.etag, "");
    EXPECT_EQ(plain.contentLength, 0);
    EXPECT_FALSE(plain.lastModified);

    testsupport::TempDir dir;
    const auto file = dir / "default.realm";
    // The temporary stream closes at the end of this statement, so the five bytes are in the file
    // before its attributes are read.
    std::ofstream(file) << "12345";
    const auto attributes = HeaderInformation::FileAttributes::ofFile(file);
    ASSERT_TRUE(attributes);
    const auto record = HeaderInformation::fromFileAttributes(*attributes);
    EXPECT_EQ(record->contentLength, 5);
    EXPECT_EQ(record->lastModified, attributes->modificationDate);
    EXPECT_LE(*record->lastModified, system_clock::now());
    EXPECT_EQ(record->server, "");
    EXPECT_EQ(record->acceptRanges, "");

    // A missing file gives no attributes at all, not an empty set of them.
    EXPECT_FALSE(HeaderInformation::FileAttributes::ofFile(dir / "missing"));
    // Attributes without a size give no length, not 0.
    EXPECT_FALSE(HeaderInformation::fromFileAttributes({})->contentLength);
}

TEST(HeaderInformationTest, Json) {
    HeaderInformation record;
    // 784111777 seconds after 1970 is 06 Nov 1994 08:49:37 UTC. Dates go into JSON as a number of
    // seconds.
    record.lastModified = system_clock::time_point(seconds(784111777));
    record.contentType.reset();
    const auto json = record.toJson();
    // An empty text is written as "", while an unset field leaves out its key, so the difference
    // survives a round trip.
    EXPECT_EQ(json["Etag"], "");
    EXPECT_EQ(json["Last-Modified"], 784111777.0);
    EXPECT_FALSE(json.contains("Content-Type"));
    EXPECT_FALSE(json.contains("Date"));

    const auto decoded = HeaderInformation::fromJson(json);
    EXPECT_EQ(decoded->lastModified, record.lastModified);
    EXPECT_EQ(decoded->contentLength, 0);
    // Decoding keeps no defaults for missing keys.
    EXPECT_FALSE(decoded->contentType);
    EXPECT_FALSE(HeaderInformation::fromJson(platform::json::Json::object())->etag);
    // A wrong type throws instead of counting as missing. So does a date beyond 64-bit
    // nanoseconds: 9.3e9 s is 9.3e18 ns, just over the limit of about 9.22e18, and the same holds
    // on the negative side.
    EXPECT_THROW(HeaderInformation::fromJson({{"Etag", 5}}), platform::json::DecodeError);
    EXPECT_THROW(HeaderInformation::fromJson({{"Date", 1e300}}), platform::json::DecodeError);
    EXPECT_THROW(HeaderInformation::fromJson({{"Date", 9.3e9}}), platform::json::DecodeError);
    EXPECT_THROW(HeaderInformation::fromJson({{"Last-Modified", -9.3e9}}),
                 platform::json::DecodeError);
}

} // namespace
