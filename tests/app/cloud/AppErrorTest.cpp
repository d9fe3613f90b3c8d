/*
 * Checks how troubleshooting documents become AppError rows and how a lookup by error code picks
 * its text. The fixture builds a document from an id and fields and hands it to upsertAppError;
 * the tests read back through findAppError, findOrInsert or plain SQL. A second upsert under the
 * same id refills that row, which lets the loops reuse one id for case after case.
 */
#include "app/cloud/AppError.h"
#include "tests/app/cloud/CloudTestSupport.h"

using namespace cloudtest;

namespace {

class TroubleshootingStoreTest : public CloudTest {
protected:
    void upsert(const std::string& id, DocumentData fields) {
        AppError::upsertAppError(document("troubleshoot_mac/" + id, std::move(fields)));
    }
    // The title is made from the id, so a lookup's title tells which row answered it.
    void text(const std::string& id, const std::string& domain, std::int64_t code,
              const std::string& message) {
        upsert(id, {{"domain", domain}, {"code", code}, {"title", "T " + id}, {"message", message}});
    }
};

// The link is the same for every code: error_code stays n1 while the message carries the real
// number.
const std::string builtInLink =
    "https://www.velmora.com/applinks/error-support?source=zeph&error_code=n1";

} // namespace

TEST_F(TroubleshootingStoreTest, LookupTakesTheExactRowThenTheGenericOneThenTheBuiltInText) {
    text("exact", "zeph", 5043, "Exact text");
    text("generic", "zeph", AppError::genericCode, "Failed with %d.");
    text("otherDomain", "other", 7000, "Not looked up");
    text("belowGeneric", "zeph", -100000, "Sorts before the generic row");
    coreData->saveContext();

    struct Case {
        std::optional<std::int64_t> code;
        std::string title;
        std::string message;
    };
    // 5043 has a row of its own. 12 and 13 have none and take the generic text with their number
    // in place of %d. 7000 has a row, but under another domain, so it counts as absent. -100000
    // has a row in the right domain and is still expected to give the generic text.
    const std::vector<Case> cases = {
        {5043, "T exact", "Exact text"},
        {12, "T generic", "Failed with 12."},
        {13, "T generic", "Failed with 13."},
        {7000, "T generic", "Failed with 7000."},
        {-100000, "T generic", "Failed with -100000."},
    };
    for (const auto& c : cases) {
        const auto found = AppError::findAppError(c.code);
        EXPECT_EQ(found.title, c.title) << *c.code;
        EXPECT_EQ(found.message, c.message) << *c.code;
    }
    const auto stored = AppError::findOrInsert("generic");
    EXPECT_EQ(stored.message, "Failed with %d.") << "the stored format stays";
}

TEST_F(TroubleshootingStoreTest, TheBuiltInTextAndItsHelpLink) {
    text("elsewhere", "other", 5043, "Not this one");
    // The only row for 5043 is in another domain, so the built-in text answers here too. A lookup
    // without a code shows 99999; a negative code is kept as it is.
    for (const auto& [code, expected] : std::vector<std::pair<std::optional<std::int64_t>, std::int64_t>>{
             {5043, 5043}, {std::nullopt, 99999}, {-7, -7}}) {
        const auto built = AppError::findAppError(code);
        EXPECT_EQ(built.code, expected);
        EXPECT_EQ(built.title, "Cannot Connect");
        EXPECT_EQ(built.message, "Oops, something went wrong with the server. (Error Code " +
                                     std::to_string(expected) + ")");
        EXPECT_EQ(built.primaryCta, "Troubleshoot");
        EXPECT_EQ(built.secondaryCta, "");
        EXPECT_EQ(built.action, "troubleshoot");
        EXPECT_EQ(built.url, builtInLink);
        // Without id and domain the result is recognisable as built in, not read from a row.
        EXPECT_FALSE(built.id);
        EXPECT_FALSE(built.domain);
    }
}

TEST_F(TroubleshootingStoreTest, AGenericMessageIsNeverAFormatString) {
    // The number replaces the first literal %d and nothing else: "%d and %d" with 42 gives "42 and
    // %d", and "100%%" keeps both signs. %5d and %ld are not that literal text, so they stay.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Code %d", "Code 42"},
        {"%s %d", "%s 42"},
        {"%n wrote %d", "%n wrote 42"},
        {"%d and %d", "42 and %d"},
        {"100%% sure: %d", "100%% sure: 42"},
        {"%x %ld %5d", "%x %ld %5d"},
        {"no conversion", "no conversion"},
        {"", ""},
    };
    for (const auto& [format, expected] : cases) {
        text("generic", "zeph", AppError::genericCode, format);
        EXPECT_EQ(AppError::findAppError(42).message, expected) << format;
    }
}

TEST_F(TroubleshootingStoreTest, MistypedFieldsAreStoredAsEmptyTextAndZero) {
    // Only whole numbers within the 64-bit range count: 5043.0 is taken as 5043, while 5043.5, the
    // text "5043", a boolean and 1e30 all give 0.
    const std::vector<std::pair<DocumentValue, std::int64_t>> codes = {
        {"5043", 0}, {5043.5, 0}, {5043.0, 5043}, {std::int64_t{77}, 77}, {true, 0}, {1e30, 0}};
    for (const auto& [value, expected] : codes) {
        upsert("row", {{"code", value}, {"title", std::int64_t{3}}});
        const auto row = AppError::findOrInsert("row");
        EXPECT_EQ(row.code, expected);
        EXPECT_EQ(row.title, "");
        EXPECT_EQ(row.url, "");
    }
    EXPECT_EQ(rowCount("AppError"), 1) << "the same row each time";
}

TEST_F(TroubleshootingStoreTest, TwoRowsWithOneIdAndPatternCharacters) {
    auto& context = coreData->managedObjectContext();
    // Plain SQL is needed to get two rows with one id, since an upsert would find the first and
    // refill it.
    for (const char* title : {"first", "second"})
        ASSERT_FALSE(context.execute("INSERT INTO AppError (id, code, title) VALUES ('twin', 1, ?1)",
                                     {std::string(title)}));
    upsert("twin", {{"title", "refilled"}});
    AppError::deleteAppError(document("troubleshoot_mac/twin"));
    const auto rows = context.fetch("SELECT title FROM AppError WHERE id = 'twin'");
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value(),
              (std::vector<ManagedObjectContext::Row>{{std::string("refilled")}}));

    text("abc", "zeph", 1, "kept");
    // Read as a pattern, several of these ids would match "abc", and the delete or the refill
    // would hit that row. Taken literally, each delete finds nothing and each upsert adds a row.
    for (const char* pattern : {"*", "?", "%", "_", "a%", "a_c"}) {
        AppError::deleteAppError(document(std::string("troubleshoot_mac/") + pattern));
        upsert(pattern, {{"title", "new"}});
    }
    EXPECT_EQ(AppError::findOrInsert("abc").message, "kept");
    // One twin left, "abc", and one row for each of the six pattern ids.
    EXPECT_EQ(rowCount("AppError"), 8);
}
