/*
 * Checks the stateless helpers for paths, error mapping, error printing and upper casing, mostly
 * as tables of input and expected result. Printed output is compared through captured standard
 * output. The last test changes the locale of the whole process and has to put it back.
 */
#include "ZephBPC/records/BPCHelperMethods.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace zephbpc;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A slash goes before each component and nothing is tidied: "a/" with "b" gives "a//b", and an
// empty component leaves a slash at the end. No base gives an empty result whatever the
// components, while an empty base still counts as one and gives "/b".
TEST(BPCHelperMethods, JoinPathAddsEachComponentAfterASlash) {
    struct Row {
        std::optional<std::string> base;
        std::vector<std::string> components;
        std::string expected;
    } rows[] = {
        {"a", {"b", "c"}, "a/b/c"},
        {"a/", {"b"}, "a//b"},
        {"a", {}, "a"},
        {"a", {"b", ""}, "a/b/"},
        {"https://h/bpc", {"shared", "app.json"}, "https://h/bpc/shared/app.json"},
        {std::nullopt, {"b", "c"}, ""},
        {"", {"b"}, "/b"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BPCHelperMethods::joinPath(row.base, row.components), row.expected)
            << row.expected;
}

TEST(BPCHelperMethods, NetworkErrorsMapToTheLibrarysErrors) {
    // An absent networkCode means that a null error is passed in, which still maps to an error,
    // 7204. Codes without a mapping of their own, such as 1002 and 0, give 7204 too but keep the
    // network error inside. 1011 and 1012 become 5081 and 7503 and drop it.
    struct Row {
        std::optional<std::int64_t> networkCode;
        std::int64_t code;
        const char* domain;
        bool keepsInner;
    } rows[] = {
        {std::nullopt, 7204, "ZephException", false},
        {1003, 7204, "ApiException", true},
        {1001, 7202, "ZephException", true},
        {1006, 7203, "ApiException", true},
        {1004, 7204, "ZephException", true},
        {1011, 5081, "ZephException", false},
        {1012, 7503, "ZephException", false},
        {1002, 7204, "ZephException", true},
        {0, 7204, "ZephException", true},
    };
    for (const Row& row : rows) {
        // -1 stands for the null error in the trace only; no row uses it as a code.
        SCOPED_TRACE(row.networkCode.value_or(-1));
        BaseExceptionPtr network;
        if (row.networkCode)
            network = std::make_shared<BaseException>(*row.networkCode, "ApiException");
        const ZephExceptionPtr mapped = BPCHelperMethods::mapNetworkError(network);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(mapped->errorCode, row.code);
        EXPECT_EQ(mapped->errorDomain, row.domain);
        // The message belongs to the new code, not to the network error: 1006 becomes 7203 and
        // reads "Inventory failed".
        EXPECT_EQ(mapped->errorMessage, BaseException::messageForErrorCode(row.code));
        // Compares pointers: the inner exception must be the very object passed in, not a copy.
        EXPECT_EQ(mapped->innerBaseException(), row.keepsInner ? network : nullptr);
    }
}

std::string reported(const BaseExceptionPtr& error, const char* tag) {
    CaptureStdout();
    BPCHelperMethods::reportError(error, tag);
    return GetCapturedStdout();
}

TEST(BPCHelperMethods, ReportErrorPrintsTheChainForItsTag) {
    // The longest chain is 7201, 7204, 1003, 1001. For it "AccessToken" prints two levels and
    // "InventoryApi" three, so 1001 appears under neither.
    auto deepest = std::make_shared<BaseException>(1001, "ZephException");
    auto network = std::make_shared<BaseException>(1003, "ApiException", deepest);
    auto inventory = std::make_shared<ZephException>(7204, "ApiException", network);
    auto top = std::make_shared<ZephException>(7201, "ZephException", inventory);
    auto lonely = std::make_shared<ZephException>(5003, "ZephException");
    // 5005 has no message, and then nothing is printed, not even the inner error that has one. An
    // inner error without a message does get its line, with the text before the colon left empty,
    // as 42 shows.
    auto noMessage = std::make_shared<ZephException>(5005, "ZephException", network);
    auto innerWithoutMessage = std::make_shared<ZephException>(
        5003, "ZephException", std::make_shared<BaseException>(42, "ZephException"));
    // A platform error counts as an inner exception, so "InventoryApi" prints the outer line, but
    // the platform error gets no line of its own.
    auto platformInner = std::make_shared<ZephException>(7301, "ZephException",
                                                         platform::Error("SQLite", 11, "corrupt"));

    struct Row {
        BaseExceptionPtr error;
        const char* tag;
        const char* expected;
    } rows[] = {
        {nullptr, "InventoryApi", ""},
        {nullptr, "AccessToken", ""},
        {lonely, "InventoryApi", ""}, // no inner exception: nothing at all
        {lonely, "AccessToken", "Reseller authentication failed : 5003\n"},
        {noMessage, "AccessToken", ""},
        {noMessage, "S3AmazonApi", ""},
        {innerWithoutMessage, "AccessToken", "Reseller authentication failed : 5003\n : 42\n"},
        {top, "AccessToken", "Inventory failed : 7201\nInventory failed : 7204\n"},
        {top, "InventoryApi",
         "Inventory failed : 7201\nInventory failed : 7204\nWeb client exception : 1003\n"},
        {inventory, "S3AmazonApi",
         "Inventory failed : 7204\nWeb client exception : 1003\nJson parsing error : 1001\n"},
        {platformInner, "InventoryApi", "Get inventory failed : 7301\n"},
        {lonely, "accesstoken", ""}, // the tag is compared exactly
    };
    for (const Row& row : rows)
        EXPECT_EQ(reported(row.error, row.tag), row.expected) << row.tag;
}

TEST(BPCHelperMethods, UpperCasingFollowsUnicodeWhateverTheLocale) {
    // A Turkish locale would map "i" to a dotted capital; the mapping must not follow it.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because a later setlocale call may overwrite the text that the returned
    // pointer refers to.
    const std::string saved = previous ? previous : "C";
    // If this locale is not installed the call changes nothing, and the expected results hold all
    // the same.
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    // Texts are given as UTF-8 bytes. Some literals are split because a following "e" or "a" is a
    // hex digit and would be read as part of the escape. One letter may become two: the sharp s
    // turns into "SS".
    const struct {
        const char* text;
        const char* upper;
    } cases[] = {
        {"udp", "UDP"},
        {"us-East_1", "US-EAST_1"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T\xc3\x89"}, // été
        {"\xc3\xa5l", "\xc3\x85L"},                 // ål
        {"stra\xc3\x9f"
         "e",
         "STRASSE"}, // straße
        {"ikev", "IKEV"},
        {"\xff"
         "ab",
         "\xff"
         "AB"}, // not UTF-8: ASCII letters only
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BPCHelperMethods::uppercased(c.text), c.upper) << c.text;
    // The locale belongs to the process, so later tests would inherit it. The loop uses EXPECT,
    // which does not return early, so this line is reached after a mismatch too.
    std::setlocale(LC_ALL, saved.c_str());
}

} // namespace
