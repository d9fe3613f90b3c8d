/*
 * Drives a SQLite-backed message store through its life: first creation, migration, reopening,
 * failed saves, damage and a full disk. Each test builds a service for the same path, works
 * through its context, and then often builds a second service for that path to see what really
 * reached the file. Standard output is captured around the call under test, since the wording of
 * the message and how often it is printed are part of what is checked. The error hub's reports are
 * counted beside it: damage that is recovered from reports nothing, while a store that cannot be
 * opened or written is reported once.
 */
#include "app/core/CoreDataService.h"
#include "tests/app/core/NetworkTestSupport.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/FullDisk.h"

#include <sqlite3.h>
#include <sys/stat.h>

using namespace nettest;
namespace fs = std::filesystem;
using Value = ManagedObjectContext::Value;

namespace {

// Gives the tests one store path and two versions of the schema, so a test can write with one
// version and open with the other.
class MessageStore : public NetworkTest {
protected:
    // Two folders deep below the test's home. The fresh install test expects the service to create
    // the missing folder itself.
    fs::path storeFile() const { return home.path() / "data" / "fresh" / "Velmora.sqlite"; }

    const std::vector<CoreDataMigration> v1 = {
        {1, "CREATE TABLE AppNotification (id TEXT PRIMARY KEY, seen INTEGER NOT NULL)"}};
    // Copies the first version and appends to it, so step 1 stays identical. A store at version 1
    // then needs just step 2, while a new file runs both.
    std::vector<CoreDataMigration> v2() const {
        auto steps = v1;
        steps.push_back({2, "ALTER TABLE AppNotification ADD COLUMN title TEXT"});
        return steps;
    }

    std::vector<ManagedObjectContext::Row> rows(ManagedObjectContext& context,
                                                const std::string& sql) {
        auto result = context.fetch(sql);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : std::vector<ManagedObjectContext::Row>{};
    }
};

} // namespace

TEST_F(MessageStore, FreshInstallCreatesTheFolderAndSaves) {
    {
        // The inner scope destroys this service before the path is opened again, so the later
        // check reads the file and not this connection's state.
        CoreDataService service(storeFile(), v1);
        auto& context = service.managedObjectContext();
        ASSERT_TRUE(context.hasStore());
        EXPECT_NO_THROW(context.requireEntity("AppNotification"));
        EXPECT_FALSE(context.hasChanges());
        // What execute returns is true when there is an error, so ASSERT_FALSE here means that the
        // statement worked.
        ASSERT_FALSE(context.execute("INSERT INTO AppNotification (id, seen) VALUES (?1, ?2)",
                                     {std::string("n1"), std::int64_t{0}}));
        EXPECT_TRUE(context.hasChanges());
        EXPECT_EQ(rows(context, "SELECT count(*) FROM AppNotification")[0][0],
                  Value(std::int64_t{1}));
        service.saveContext();
        EXPECT_FALSE(context.hasChanges());

        // The delete is never saved. If rollback let it through, the reopened store below would
        // have lost n1.
        ASSERT_FALSE(context.execute("DELETE FROM AppNotification"));
        context.rollback(); // unsaved changes go
    }
    struct stat info {};
    ASSERT_EQ(::stat(storeFile().parent_path().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: the owner alone may enter the
    // folder.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    CoreDataService reopened(storeFile(), v1);
    EXPECT_EQ(rows(reopened.managedObjectContext(), "SELECT id, seen FROM AppNotification"),
              (std::vector<ManagedObjectContext::Row>{{std::string("n1"), std::int64_t{0}}}));
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(MessageStore, MigratesAnOlderStoreAndKeepsItsData) {
    {
        CoreDataService service(storeFile(), v1);
        ASSERT_FALSE(service.managedObjectContext().execute(
            "INSERT INTO AppNotification (id, seen) VALUES ('n1', 1)"));
        service.saveContext();
    }
    // The file was left at version 1, so only step 2 has work to do. The stored version becomes 2,
    // the number of the last step, and the old row has NULL in the new column, read back as
    // monostate.
    CoreDataService newer(storeFile(), v2());
    auto& context = newer.managedObjectContext();
    EXPECT_EQ(rows(context, "PRAGMA user_version")[0][0], Value(std::int64_t{2}));
    EXPECT_EQ(rows(context, "SELECT id, title FROM AppNotification"),
              (std::vector<ManagedObjectContext::Row>{{std::string("n1"), std::monostate{}}}));
}

TEST_F(MessageStore, AStoreThatCannotBeOpenedIsReportedOnce) {
    struct Row {
        const char* name;
        // Run inside the loop and not while the table is built, because it prepares the disk for
        // its own row and returns the path to open.
        std::function<fs::path()> arrange;
        std::vector<CoreDataMigration> migrations;
    };
    const Row rows[] = {
        {"folder is a file",
         [&] {
             std::ofstream(home / "blocker") << "x";
             return home / "blocker" / "Velmora.sqlite";
         },
         v1},
        {"store newer than the model",
         [&] {
             // The temporary service creates the file at version 2 and is gone when the statement
             // ends. The row then opens it with v1, whose last step is 1.
             CoreDataService(storeFile(), v2()).managedObjectContext();
             return storeFile();
         },
         v1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path file = row.arrange();
        // Cleared after the arrangement, so that the count covers just the opening under test.
        hub->reports.clear();
        CoreDataService service(file, row.migrations);
        testing::internal::CaptureStdout();
        // The store is opened by this first call and not by the constructor, which is why the
        // capture can start after the service is built.
        auto& context = service.managedObjectContext();
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(context.hasStore());
        EXPECT_TRUE(printed.starts_with("Error in adding persistance store: ")) << printed;
        EXPECT_EQ(hub->reports.size(), 1u);
        // Without a store a statement gives back an error. The second request for the context and
        // the save that follow must not add another report.
        EXPECT_TRUE(context.execute("INSERT INTO AppNotification (id, seen) VALUES ('a', 0)"));
        service.managedObjectContext();
        service.saveContext(); // nothing pending: nothing to report
        EXPECT_EQ(hub->reports.size(), 1u);
    }
}

TEST_F(MessageStore, ADamagedStoreIsMovedAsideAndStartsAfresh) {
    for (const auto kind : {testsupport::Damage::CutToHalf, testsupport::Damage::BadHeader,
                            testsupport::Damage::GarbledPage}) {
        SCOPED_TRACE(testsupport::damageName(kind));
        // Removes the store along with whatever the previous kind of damage had moved aside, so
        // that exactly one such file can be expected below.
        fs::remove_all(storeFile().parent_path());
        {
            CoreDataService service(storeFile(), v1);
            for (int i = 0; i < 300; ++i)
                ASSERT_FALSE(service.managedObjectContext().execute(
                    "INSERT INTO AppNotification (id, seen) VALUES (?1, 0)",
                    {"message-" + std::to_string(i)}));
            service.saveContext();
        }
        // The first service is closed by now, so the damage is met on opening and not in the
        // middle of a run.
        testsupport::damage(storeFile(), kind);
        // Read after the damage: the file moved aside must hold these very bytes, with no attempt
        // at repair.
        const std::string damaged = testsupport::readFile(storeFile());
        hub->reports.clear();

        // Opened with v2 although the file was written with v1. A version of 2 together with zero
        // rows shows that both steps ran on a new file.
        CoreDataService service(storeFile(), v2());
        testing::internal::CaptureStdout();
        auto& context = service.managedObjectContext();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(context.hasStore()) << printed;
        const std::string line = "The message store " + storeFile().string() + " cannot be used";
        EXPECT_NE(printed.find(line), std::string::npos) << printed;
        // First and last position agree only when the line occurs once. The check before it rules
        // out that both are npos.
        EXPECT_EQ(printed.find(line), printed.rfind(line)) << "said once";
        EXPECT_EQ(rows(context, "SELECT count(*) FROM AppNotification")[0][0],
                  Value(std::int64_t{0}));
        EXPECT_EQ(rows(context, "PRAGMA user_version")[0][0], Value(std::int64_t{2}));
        EXPECT_FALSE(context.execute("INSERT INTO AppNotification (id, seen) VALUES ('new', 0)"));
        service.saveContext();
        EXPECT_TRUE(hub->reports.empty());
        const auto aside = testsupport::movedAside(storeFile());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(testsupport::readFile(aside.front()), damaged) << "kept as it was";
    }
}

namespace {

// Fills a store with `count` messages.
void fill(CoreDataService& service, int count) {
    // An ASSERT in a helper leaves the helper and not the calling test. When all goes well the
    // rows are saved, so the caller starts with nothing pending.
    for (int i = 0; i < count; ++i)
        ASSERT_FALSE(service.managedObjectContext().execute(
            "INSERT INTO AppNotification (id, seen) VALUES (?1, 0)",
            {"message-" + std::to_string(i)}));
    service.saveContext();
}

} // namespace

// Damage that appears while the program runs (stray bytes in a page, then another writer's
// change): the file is moved aside, and the run goes on with a fresh store in memory, where the
// insert that met the damage is done.
TEST_F(MessageStore, DamageFoundWhileRunningMovesTheFileAsideAndTheRunGoesOnInMemory) {
    CoreDataService service(storeFile(), v1);
    fill(service, 300);
    auto& context = service.managedObjectContext();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &other), SQLITE_OK);
    testsupport::damage(storeFile(), testsupport::Damage::GarbledPage);
    // A commit from another connection makes SQLite drop the pages that the service's connection
    // has cached. Without it the service could go on working from memory and never read the
    // garbled page.
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE stray(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(context.execute("INSERT INTO AppNotification (id, seen) VALUES ('new', 0)"));
    service.saveContext();
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string line = "The message store " + storeFile().string() + " cannot be used";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    // The 300 earlier messages went with the damaged file. Only the insert that met the damage is
    // in the new store.
    EXPECT_EQ(rows(context, "SELECT id FROM AppNotification"),
              (std::vector<ManagedObjectContext::Row>{{std::string("new")}}));
    EXPECT_FALSE(context.hasChanges());
    EXPECT_TRUE(hub->reports.empty());
    ASSERT_EQ(testsupport::movedAside(storeFile()).size(), 1u);

    // Writing goes on in memory as usual, and a second save must not move another file aside.
    EXPECT_FALSE(context.execute("DELETE FROM AppNotification WHERE id = 'new'"));
    service.saveContext();
    EXPECT_EQ(rows(context, "SELECT count(*) FROM AppNotification")[0][0], Value(std::int64_t{0}));
    EXPECT_EQ(testsupport::movedAside(storeFile()).size(), 1u);
    EXPECT_EQ(rows(CoreDataService(storeFile(), v1).managedObjectContext(),
                   "SELECT count(*) FROM AppNotification")[0][0],
              Value(std::int64_t{0}))
        << "the next start begins a fresh file";
}

// A full disk: the file stays as it was (it is not damaged), and the run goes on with a copy of
// it in memory, nothing of it or of the unsaved changes lost for the run; reported once.
TEST_F(MessageStore, AFullDiskLeavesTheFileWholeAndTheRunGoesOnWithACopyInMemory) {
    // The result tells whether a small disk could be mounted. If not, the test is skipped at the
    // end instead of passing without having checked anything.
    const bool mounted =
        testsupport::FullDisk::runWith(storeFile().parent_path(), [&](testsupport::FullDisk& disk) {
            {
                CoreDataService service(storeFile(), v1);
                fill(service, 20);
                auto& context = service.managedObjectContext();
                // Left unsaved on purpose: this is the pending change that has to survive the move
                // into memory.
                ASSERT_FALSE(
                    context.execute("UPDATE AppNotification SET seen = 1 WHERE id = 'message-3'"));
                disk.fill();
                testing::internal::CaptureStdout();
                // An id of 64 KiB cannot fit into the free space of pages the file already has, so
                // the insert needs room that the disk no longer offers.
                const std::string big(64 * 1024, 'b');
                EXPECT_FALSE(context.execute(
                    "INSERT INTO AppNotification (id, seen) VALUES (?1, 0)", {big}));
                service.saveContext();
                EXPECT_FALSE(
                    context.execute("INSERT INTO AppNotification (id, seen) VALUES ('more', 1)"));
                service.saveContext();
                const std::string printed = testing::internal::GetCapturedStdout();
                // 20 messages, the big one and 'more' make 22. The sum of seen is 2: one from the
                // update of message-3 and one from 'more'.
                EXPECT_EQ(rows(context, "SELECT count(*), sum(seen) FROM AppNotification")[0],
                          (ManagedObjectContext::Row{std::int64_t{22}, std::int64_t{2}}));
                EXPECT_FALSE(context.hasChanges());
                const std::string line =
                    "The message store " + storeFile().string() + " cannot be written";
                EXPECT_NE(printed.find(line), std::string::npos) << printed;
                EXPECT_EQ(printed.find(line), printed.rfind(line)) << "said once";
                EXPECT_EQ(hub->reports.size(), 1u);
            }
            disk.makeRoom();
            EXPECT_TRUE(testsupport::movedAside(storeFile()).empty()) << "nothing was damaged";
            CoreDataService reopened(storeFile(), v1);
            // Neither the update nor the two inserts reached the disk: 20 rows, with seen still 0
            // in each.
            EXPECT_EQ(rows(reopened.managedObjectContext(),
                           "SELECT count(*), sum(seen) FROM AppNotification")[0],
                      (ManagedObjectContext::Row{std::int64_t{20}, std::int64_t{0}}))
                << "the file as it was";
        });
    if (!mounted)
        GTEST_SKIP() << "mounting a small disk needs root";
}

TEST_F(MessageStore, MissingEntityThrows) {
    // With no migrations the store opens but has no tables, so the entity is missing while the
    // store itself works.
    CoreDataService service(storeFile(), {});
    EXPECT_FALSE(service.managedObjectContext().hasEntity("AppNotification"));
    try {
        service.managedObjectContext().requireEntity("AppNotification");
        FAIL() << "no error";
    } catch (const CoreDataServiceErrors& error) {
        EXPECT_EQ(error.kind(), CoreDataServiceErrors::Case::EntityDescriptionIsNil);
    }
}

TEST_F(MessageStore, AFailedSaveIsReportedAndKeepsTheChanges) {
    auto steps = v1;
    steps.push_back({2, "CREATE TABLE AppError (id TEXT PRIMARY KEY, notification TEXT "
                        "REFERENCES AppNotification(id) DEFERRABLE INITIALLY DEFERRED)"});
    // The reference is deferred, so SQLite accepts the insert and checks it at commit. This needs
    // foreign keys switched on for the connection, which SQLite by default leaves off.
    CoreDataService service(storeFile(), steps);
    auto& context = service.managedObjectContext();
    // Checked only when saved.
    ASSERT_FALSE(context.execute("INSERT INTO AppError (id, notification) VALUES ('e', 'n')"));
    testing::internal::CaptureStdout();
    service.saveContext();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(printed.starts_with("Error in saving managed object: ")) << printed;
    EXPECT_EQ(hub->reports.size(), 1u);
    EXPECT_TRUE(context.hasChanges());

    // Adds the row that the pending one refers to. The failed save kept the transaction's changes,
    // so this save commits both, and the report count stays at 1.
    ASSERT_FALSE(context.execute("INSERT INTO AppNotification (id, seen) VALUES ('n', 0)"));
    service.saveContext();
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(hub->reports.size(), 1u);
    EXPECT_EQ(rows(CoreDataService(storeFile(), steps).managedObjectContext(),
                   "SELECT count(*) FROM AppError")[0][0],
              Value(std::int64_t{1}));
}
