/*
 * Tests the object store by way of its database file: permissions, journal mode, schema changes,
 * backup and restore. Tests act through a store and often check the result from outside it, with
 * stat, a byte comparison or a separate SQLite connection, so the store's own reading can't hide a
 * wrong file. Where a test overwrites the file itself, it closes the store first. The backup tests
 * start from 301 sites, and a restore is recognised by that count coming back.
 */
#include "tests/platform/objectstore/ToyRecords.h"

#include <fstream>
#include <gmock/gmock.h>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace toy;
using os::FaultPoint;
using os::ObjectStore;
using os::ObjectStoreError;
using os::WriteTransaction;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Keeps just the nine permission bits, so a regular file with st_mode 0100600 gives 0600. If stat
// fails, the expectation is recorded as failed and the zeroed struct gives 0.
unsigned modeOf(const std::filesystem::path& file) {
    struct stat st {};
    EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
    return st.st_mode & 0777;
}

// One value read from the file with a connection of its own.
std::string pragma(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    // Without the create flag a missing database is not made by looking at it; the query then
    // fails and the result stays "<error>".
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string value = "<error>";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // The column text belongs to the statement, so it had to be copied into value before this. The
    // statement must go before the connection, since sqlite3_close refuses while one is open;
    // finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

std::string contentOf(const std::filesystem::path& file) {
    return testsupport::readFile(file);
}

using FileTest = StoreTest;

TEST_F(FileTest, ANewFileIsPrivateWithWriteAheadLoggingAndTheSchemaVersion) {
    // SQLite makes the -wal and -shm files when a database in WAL mode is used and removes them
    // when the last connection closes, so their modes are checked after a write and with the store
    // still open.
    add(site("A"));
    const auto file = dir / "data" / "default.realm";
    EXPECT_EQ(store->path(), file);
    EXPECT_EQ(modeOf(dir / "data"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file.string() + "-wal"), 0600u);
    EXPECT_EQ(modeOf(file.string() + "-shm"), 0600u);
    EXPECT_EQ(pragma(file, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(pragma(file, "PRAGMA user_version"), "3");
    EXPECT_EQ(pragma(file, "SELECT count(*) FROM Site"), "1");
}

TEST_F(FileTest, AnExistingFileIsMadePrivate) {
    store.reset();
    const auto file = dir / "data" / "default.realm";
    ::chmod(file.c_str(), 0644);
    // The mode was widened while the store was closed, so the 0600 found next comes from this
    // open.
    store = openStore();
    EXPECT_EQ(modeOf(file), 0600u);
}

TEST_F(FileTest, AFileThatIsNotADatabaseIsReportedAndLeftAlone) {
    store.reset();
    const auto file = dir / "data" / "default.realm";
    // Takes away any log of the old database, so that the garbage is all the open can find.
    // Removing a file that is already gone is not an error.
    std::filesystem::remove(file.string() + "-wal");
    std::filesystem::remove(file.string() + "-shm");
    // SQLite takes an empty file for a new database, so the file needs content that lacks the
    // SQLite header.
    const std::string garbage(8192, 'x');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << garbage;
    const auto opened = ObjectStore::open(config());
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(os::isError(opened.error(), ObjectStoreError::OpenFailed));
    EXPECT_EQ(contentOf(file), garbage);
}

TEST_F(FileTest, OutOfRangeValuesInTheFileReadWithoutHarm) {
    add(site("A"));
    sqlite3* db = nullptr;
    sqlite3_open(store->path().c_str(), &db);
    // This is the largest signed 64-bit integer. Scaling it to a finer clock unit without a limit
    // would overflow and could give a date in the past, which the last check would catch.
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE Site SET seen = 9223372036854775807", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    const auto read = firstOf<Site>();
    ASSERT_TRUE(read);
    EXPECT_GT(read->seen, std::chrono::system_clock::now());
}

TEST_F(FileTest, AFileOfANewerSchemaVersionDoesNotOpen) {
    add(site("A"));
    store.reset();
    auto older = config();
    // The file was written with version 3, so a configuration with 2 makes the file the newer
    // side.
    older.schemaVersion = 2;
    const auto opened = ObjectStore::open(older);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(os::isError(opened.error(), ObjectStoreError::SchemaVersionTooNew));
    // Opening with the matching version again shows that the refused open left the record in
    // place.
    store = openStore();
    EXPECT_THAT(names(all<Site>()), ElementsAre("A"));
}

// The first schema of Site: fewer fields.
struct SiteV1 : os::RecordBase<SiteV1> {
    std::string code;
    std::int64_t rank = 0;
    static const os::RecordClass& descriptor() {
        // Registered as "Site", not under the C++ name, so it describes the same stored class as
        // toy::Site. The static is built once and lives on, which keeps the pointer held in a
        // configuration valid.
        static const os::RecordClass cls = os::describe<SiteV1>("Site")
                                               .field("code", &SiteV1::code)
                                               .field("rank", &SiteV1::rank)
                                               .primaryKey("code")
                                               .build();
        return cls;
    }
};

// Site with a field of another kind.
struct SiteOtherKind : os::RecordBase<SiteOtherKind> {
    std::string code;
    std::string latitude;
    static const os::RecordClass& descriptor() {
        static const os::RecordClass cls = os::describe<SiteOtherKind>("Site")
                                               .field("code", &SiteOtherKind::code)
                                               .field("latitude", &SiteOtherKind::latitude)
                                               .primaryKey("code")
                                               .build();
        return cls;
    }
};

TEST_F(FileTest, AnOlderFileGainsTheNewClassesAndFields) {
    store.reset();
    testsupport::TempDir other;
    ObjectStore::Config v1{other.path(), "old.realm", 1, {&SiteV1::descriptor()}, nullptr};
    {
        // The block closes the version 1 store before the same file is opened with version 3.
        auto old = ObjectStore::open(v1).value();
        auto s = std::make_shared<SiteV1>();
        s->code = "A";
        s->rank = 4;
        // The result is true when it holds an error, so ASSERT_FALSE means the write succeeded.
        // backupTo and restoreFrom work the same way.
        ASSERT_FALSE(old->write([&](WriteTransaction& tx) { tx.add(s); }));
    }
    auto v3 = config();
    v3.directory = other.path();
    v3.fileName = "old.realm";
    auto opened = ObjectStore::open(v3);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    auto upgraded = std::move(opened).value();
    const auto sites = upgraded->objects<Site>().value();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0]->code, "A");
    EXPECT_EQ(sites[0]->name, std::nullopt); // an added optional text reads as absent
    EXPECT_TRUE(sites[0]->active);           // other added fields read as their defaults
    EXPECT_EQ(pragma(other / "old.realm", "PRAGMA user_version"), "3");
    // The current Site has no rank, so only plain SQL can show that the 4 written by version 1 is
    // still there.
    EXPECT_EQ(pragma(other / "old.realm", "SELECT rank FROM Site"), "4"); // removed, kept

    // Writing through the new schema keeps working, and the old one still reads.
    sites[0]->protocols = {proto("UDP")};
    ASSERT_FALSE(upgraded->write([&](WriteTransaction& tx) { tx.add(sites[0]); }));
    EXPECT_THAT(names(upgraded->objects<Site>().value()[0]->protocols), ElementsAre("UDP"));

    // The version stays at 3, equal to the file's, so the refusal comes from latitude being text
    // here and a double in the file.
    auto otherKind = config();
    otherKind.directory = other.path();
    otherKind.fileName = "old.realm";
    otherKind.classes = {&SiteOtherKind::descriptor()};
    const auto mismatch = ObjectStore::open(otherKind);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_TRUE(os::isError(mismatch.error(), ObjectStoreError::SchemaMismatch));
}

TEST_F(FileTest, EveryClassALinkOrListReachesMustBeDeclared) {
    auto partial = config();
    partial.fileName = "partial.realm";
    // Site lists Proto and Link records, and those lead on to Resolver; none of the three is
    // declared here.
    partial.classes = {&Site::descriptor()};
    const auto opened = ObjectStore::open(partial);
    ASSERT_FALSE(opened.ok());
    EXPECT_TRUE(os::isError(opened.error(), ObjectStoreError::UnknownClass));
}

class BackupTest : public StoreTest {
protected:
    BackupTest() {
        auto a = site("A", "Alpha");
        a->protocols = {proto("UDP", 1194)};
        // The link shares the Proto object in the site's list, while resolver 7 is reached only
        // through the link. The round trip test follows that path to see that nested records come
        // back.
        a->links = {link("l1", "A", a->protocols[0], resolver(7))};
        // Enough records for the copy to span many pages.
        os::RecordList many{a};
        // Keys S0 to S299 plus A make the 301 sites the tests count. The names alone take 60,000
        // bytes, over 14 pages of 4096 bytes.
        for (int i = 0; i < 300; ++i)
            many.push_back(site("S" + std::to_string(i), std::string(200, 'n')));
        write([&](WriteTransaction& tx) { tx.add(many); });
    }

    // Leaves one site whose key is not among the original 301, so old and new content differ by
    // key as well as by count. Both steps share a transaction, so other connections never see the
    // class empty in between.
    void replaceContent() {
        write([](WriteTransaction& tx) {
            tx.removeAll<Site>();
            tx.add(site("NEW"));
        });
    }

    // Kept apart from the data folder, so a listing of its parent shows just what backups leave
    // behind.
    std::filesystem::path backup = dir / "Library" / "default-backup.realm";
};

TEST_F(BackupTest, BackupThenRestoreRoundTrips) {
    // Stays open across the restore, so its later reads show that existing connections see the
    // restored content too.
    auto other = openStore(); // another connection on the same file
    ASSERT_FALSE(store->backupTo(backup));
    EXPECT_EQ(modeOf(backup), 0600u);
    // The backup has to be complete as a single file, with no log beside it that could be left
    // behind when it is copied.
    EXPECT_FALSE(std::filesystem::exists(backup.string() + "-wal"));
    EXPECT_EQ(pragma(backup, "PRAGMA journal_mode"), "delete");
    EXPECT_EQ(pragma(backup, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(pragma(backup, "SELECT count(*) FROM Site"), "301");

    replaceContent();
    // Read after the content was replaced, so a later time can't be put down to that write.
    const auto modifiedBefore = store->fileInformation().value().lastModified;
    ASSERT_FALSE(store->restoreFrom(backup));
    EXPECT_TRUE(std::filesystem::exists(backup)); // the backup stays
    EXPECT_EQ(all<Site>().size(), 301u);
    const auto a = firstOf<Site>();
    EXPECT_EQ(a->name, "Alpha");
    EXPECT_EQ(a->links.at(0)->dns->resolverId, 7);
    EXPECT_EQ(other->objects<Site>(os::key("code") == "NEW").value().size(), 0u);
    EXPECT_EQ(other->objects<Site>().value().size(), 301u);
    EXPECT_GT(*store->fileInformation().value().lastModified, *modifiedBefore);
    EXPECT_EQ(pragma(store->path(), "PRAGMA integrity_check"), "ok");
    // The backup is in delete mode, but the live file must not take that over.
    EXPECT_EQ(pragma(store->path(), "PRAGMA journal_mode"), "wal");

    // Writes go on after a restore.
    add(site("AFTER"));
    EXPECT_EQ(other->objects<Site>().value().size(), 302u);
}

TEST_F(BackupTest, SnapshotsReadBeforeARestoreNoLongerCountAsStored) {
    ASSERT_FALSE(store->backupTo(backup));
    auto other = openStore();
    auto comment = std::make_shared<Comment>();
    comment->text = "before";
    ASSERT_FALSE(other->write([&](WriteTransaction& tx) { tx.add(comment); }));
    // Comment has no primary key, so a snapshot read from the store can be matched to its record
    // only by its row.
    auto snapshot = other->first<Comment>().value();

    ASSERT_FALSE(store->restoreFrom(backup)); // the comment is gone, its row id free again
    auto fresh = std::make_shared<Comment>();
    fresh->text = "fresh";
    add(fresh);
    snapshot->text = "edited";
    // The fresh comment may now hold the row id the snapshot was read with. Treating this as an
    // update would overwrite "fresh", so the snapshot must go in as a new record.
    ASSERT_FALSE(other->write([&](WriteTransaction& tx) { tx.add(snapshot); }));
    EXPECT_THAT(names(all<Comment>()), ElementsAre("fresh", "edited"));
}

TEST_F(BackupTest, ARestoreWhoseCopyFailsLeavesTheDatabaseIntact) {
    ASSERT_FALSE(store->backupTo(backup));
    replaceContent();
    // The fault strikes once: the second restore below succeeds without anything clearing it.
    faults->failAt(FaultPoint::Restore);
    const auto error = store->restoreFrom(backup);
    ASSERT_TRUE(error);
    EXPECT_TRUE(os::isError(*error, ObjectStoreError::RestoreFailed));
    EXPECT_THAT(names(all<Site>()), ElementsAre("NEW"));
    EXPECT_EQ(pragma(store->path(), "PRAGMA integrity_check"), "ok");
    add(site("NEWER"));
    EXPECT_THAT(names(all<Site>()), ElementsAre("NEW", "NEWER"));

    ASSERT_FALSE(store->restoreFrom(backup));
    EXPECT_EQ(all<Site>().size(), 301u);
}

TEST_F(BackupTest, ARestoreFromSomethingThatIsNoBackupIsRefused) {
    const auto missing = store->restoreFrom(dir / "nothing.realm");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(os::isError(*missing, ObjectStoreError::RestoreFailed));

    std::ofstream(dir / "garbage.realm") << std::string(4096, 'g');
    EXPECT_TRUE(store->restoreFrom(dir / "garbage.realm"));

    // A valid SQLite database with no store schema, so checking the file format alone would not
    // refuse it.
    sqlite3* db = nullptr;
    sqlite3_open((dir / "foreign.sqlite").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_TRUE(store->restoreFrom(dir / "foreign.sqlite"));

    testsupport::TempDir newer;
    auto newerConfig = config();
    newerConfig.directory = newer.path();
    // One above this store's version 3. The backup is otherwise well formed, so the refusal rests
    // on the version.
    newerConfig.schemaVersion = 4;
    ASSERT_FALSE(ObjectStore::open(newerConfig).value()->backupTo(newer / "b.realm"));
    EXPECT_TRUE(store->restoreFrom(newer / "b.realm"));

    EXPECT_EQ(all<Site>().size(), 301u);
}

TEST_F(BackupTest, AFailedBackupKeepsTheEarlierBackupAndLeavesNoTemporaryFile) {
    ASSERT_FALSE(store->backupTo(backup));
    const std::string earlier = contentOf(backup);
    // Changes the live content first, so a failed backup that still replaced the file would show
    // up as different bytes.
    replaceContent();
    faults->failAt(FaultPoint::Backup);
    const auto error = store->backupTo(backup);
    ASSERT_TRUE(error);
    EXPECT_TRUE(os::isError(*error, ObjectStoreError::BackupFailed));
    EXPECT_EQ(contentOf(backup), earlier);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(backup.parent_path()))
        files.push_back(entry.path().filename().string());
    EXPECT_THAT(files, ElementsAre("default-backup.realm"));

    ASSERT_FALSE(store->backupTo(backup)); // a later backup replaces it
    EXPECT_EQ(pragma(backup, "SELECT group_concat(code) FROM Site"), "NEW");
}

TEST_F(BackupTest, NoBackupOrRestoreInsideAWriteTransaction) {
    // The fixture's write expects success, so the two refusals must not spoil the transaction they
    // happen in.
    write([&](WriteTransaction&) {
        EXPECT_TRUE(store->backupTo(backup));
        EXPECT_TRUE(store->restoreFrom(backup));
    });
    EXPECT_FALSE(std::filesystem::exists(backup));
}

} // namespace
