#include "app/cloud/DocumentCache.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/FullDisk.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

namespace fs = std::filesystem;
using cloudtest::document;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

const DocumentPath target = *DocumentPath::parse("troubleshoot_mac");

// `count` documents of the target, each with a text of `size` characters.
std::vector<DocumentSnapshot> documents(int count, const std::string& tag, std::size_t size = 40) {
    std::vector<DocumentSnapshot> list;
    for (int i = 0; i < count; ++i) {
        const std::string id = "e" + std::to_string(1000 + i);
        list.push_back(document("troubleshoot_mac/" + id,
                                {{"message", DocumentValue(tag + std::string(size, 'm'))}}));
    }
    return list;
}

// The message texts the cache holds for the target, or "none" when it holds no snapshot.
std::vector<std::string> cached(DocumentCache& cache) {
    auto loaded = cache.load(target);
    if (!loaded)
        return {"none"};
    std::vector<std::string> texts;
    for (const auto& d : *loaded)
        texts.push_back(d.text("message").substr(0, 3));
    return texts;
}

std::string bytesOf(const fs::path& file) {
    return testsupport::readFile(file);
}

class DocumentCacheTest : public testing::Test {
protected:
    testsupport::TempDir dir{"document-cache"};
    fs::path file = dir / "cache" / "CloudDocuments.sqlite";
};

TEST_F(DocumentCacheTest, DamageFoundWhileRunningIsMovedAsideAtOnceAndTheCacheStartsAfresh) {
    struct Case {
        const char* name;
        bool byWrite; // the damage is met by a write (else by a read)
        std::vector<std::string> after;
        std::vector<std::string> afterChange; // after a change of the first document
    };
    for (const Case& c :
         {Case{"a read", false, {"none"}, {"none"}}, Case{"a write, made again on the fresh file",
                                                          true,
                                                          {"new", "new", "new"},
                                                          {"chg", "new", "new"}}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir / "cache");
        DocumentCache cache(file);
        cache.replace(target, documents(300, "old"));
        ASSERT_EQ(cached(cache).size(), 300u);
        testsupport::garbleTable(file, "documents");
        const std::string damaged = bytesOf(file);

        CaptureStdout();
        if (c.byWrite)
            cache.replace(target, documents(3, "new"));
        const auto met = cached(cache);
        // Changes alone make no snapshot of a target the fresh cache does not hold.
        cache.apply(target, documents(1, "chg"), {});
        const auto changed = cached(cache);
        const std::string printed = GetCapturedStdout();
        EXPECT_EQ(met, c.after);
        EXPECT_EQ(changed, c.afterChange);

        EXPECT_TRUE(testsupport::movedAsideOnce(file, "The cloud cache", printed, damaged));

        // The run goes on with a fresh file, which the next start finds.
        cache.replace(target, documents(2, "fsh"));
        DocumentCache again(file);
        EXPECT_EQ(cached(again), std::vector<std::string>(2, "fsh"));
        EXPECT_EQ(testsupport::movedAside(file).size(), 1u);
    }
}

// SQLite's message about a damaged schema quotes the file's text: the line that says the cache
// was moved aside quotes at most 80 characters of it.
TEST_F(DocumentCacheTest, ADamagedSchemaIsSaidInOneShortLine) {
    DocumentCache(file).replace(target, documents(3, "old"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string garbage(60 * 1024, 'z');
    const std::string edit =
        "PRAGMA writable_schema = ON; UPDATE sqlite_master SET name = 'targets" + garbage +
        "', sql = 'CREATE TABLE targets (" + garbage + " (' WHERE name = 'targets';";
    EXPECT_EQ(sqlite3_exec(db, edit.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    const std::string damaged = bytesOf(file);

    CaptureStdout();
    DocumentCache cache(file);
    const std::string printed = GetCapturedStdout();
    EXPECT_TRUE(testsupport::movedAsideOnce(file, "The cloud cache", printed, damaged));
    EXPECT_NE(printed.find("malformed database schema"), std::string::npos) << printed;
    std::size_t run = 0, longest = 0;
    for (char c : printed)
        longest = std::max(longest, run = c == 'z' ? run + 1 : 0);
    EXPECT_LE(longest, 80u) << printed.substr(0, 500);
    EXPECT_LT(printed.size(), 1000u) << printed.substr(0, 500);
    cache.replace(target, documents(2, "new"));
    EXPECT_EQ(cached(cache), std::vector<std::string>(2, "new"));
}

TEST_F(DocumentCacheTest, AFullDiskLeavesTheCacheAsItWasAndIsSaidOnce) {
    const bool mounted =
        testsupport::FullDisk::runWith(file.parent_path(), [&](testsupport::FullDisk& disk) {
            DocumentCache cache(file);
            cache.replace(target, documents(3, "old"));
            disk.fill();

            CaptureStdout();
            for (int i = 0; i < 3; ++i) {
                cache.replace(target, documents(4, "new", 100'000));
                cache.apply(target, documents(2, "chg", 100'000), {});
            }
            const std::string printed = GetCapturedStdout();
            const std::string line = "The cloud cache " + file.string() + " cannot";
            EXPECT_NE(printed.find(line), std::string::npos) << printed;
            EXPECT_EQ(printed.find(line), printed.rfind(line)) << "said once: " << printed;
            EXPECT_EQ(cached(cache), std::vector<std::string>(3, "old"));
            EXPECT_TRUE(testsupport::movedAside(file).empty());

            disk.makeRoom();
            cache.replace(target, documents(4, "new", 100'000));
            EXPECT_EQ(cached(cache), std::vector<std::string>(4, "new"));
        });
    if (!mounted)
        GTEST_SKIP() << "a small disk of its own needs root";
}

} // namespace

// A listener starts from the target's documents only when it could hold them all: a cache that
// holds more (an earlier version kept any number) is not read past the bound, and not replayed.
TEST_F(DocumentCacheTest, ATargetHoldingMoreThanAListenerTakesIsNotReplayed) {
    DocumentCache cache(file);
    cache.replace(target, documents(4, "big", 1000));
    const std::size_t each = DocumentSet::footprintOf(documents(1, "big", 1000)[0]);
    struct Case {
        std::size_t maxDocuments;
        std::size_t maxBytes;
        bool replayed;
    };
    for (const auto& test :
         {Case{4, 4 * each, true}, Case{3, 100 * each, false}, Case{100, 4 * each - 1, false}}) {
        CaptureStdout();
        const auto replay = cache.open(target, test.maxDocuments, test.maxBytes, true);
        const std::string printed = GetCapturedStdout();
        EXPECT_EQ(replay.documents.has_value(), test.replayed) << test.maxDocuments;
        if (test.replayed)
            EXPECT_EQ(replay.documents->size(), 4u);
        else
            EXPECT_NE(printed.find("holds more of troubleshoot_mac than a listener takes"),
                      std::string::npos)
                << printed;
    }
}

// A target counts as in use from a listener's start until its last write says it ended; one
// stored by the earlier version of the cache, which did not record it, counts as not ended so.
TEST_F(DocumentCacheTest, ATargetCountsAsEndedCleanlyOnlyOnceItsListenerSaidSo) {
    {
        fs::create_directories(file.parent_path());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE targets (path TEXT PRIMARY KEY NOT NULL);"
                               "CREATE TABLE documents (target TEXT NOT NULL, name TEXT NOT NULL, "
                               "body TEXT NOT NULL, PRIMARY KEY (target, name));"
                               "INSERT INTO targets VALUES ('troubleshoot_mac');"
                               "INSERT INTO documents VALUES ('troubleshoot_mac', "
                               "'troubleshoot_mac/e1', '{\"name\": \"troubleshoot_mac/e1\", "
                               "\"fields\": {}}');"
                               "PRAGMA user_version = 1;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    DocumentCache cache(file);
    const auto earlier = cache.open(target, 10, 1 << 20, true);
    ASSERT_TRUE(earlier.documents);
    EXPECT_EQ(earlier.documents->size(), 1u);
    EXPECT_FALSE(earlier.endedCleanly);
    ASSERT_TRUE(cache.close(target, std::nullopt, documents(1, "new"), {}, true));
    EXPECT_TRUE(cache.open(target, 10, 1 << 20, true).endedCleanly);
    // Started again and never closed, as a kill leaves it.
    EXPECT_FALSE(DocumentCache(file).open(target, 10, 1 << 20, true).endedCleanly);
}
