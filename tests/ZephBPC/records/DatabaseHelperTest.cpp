/*
 * Drives DatabaseHelper's static calls against database files inside the fixture's directory, so a
 * test can look at the file, its permissions and its raw bytes as well as at the records. A usual
 * test configures the helper or takes the fixture's setup, writes through the fixture or the
 * helper, harms the file or the commit, and then reads again. Configuration and the open database
 * are shared static state, so the order of configure, open, damage and close decides what a test
 * proves. Writes answer an error or nothing, which is why success is written as ASSERT_FALSE or
 * EXPECT_FALSE.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/FullDisk.h"

#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include "platform/dispatch/ManualExecutor.h"
#include "platform/dispatch/SerialQueue.h"

#include <fstream>
#include <sys/stat.h>

using namespace zephbpc;
namespace fs = std::filesystem;
namespace os = platform::objectstore;
using platform::json::Json;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

using databasetest::country;

// A missing file reads as an empty string, so a side file that may or may not exist can be
// searched without a special case. Two missing files would also compare equal, so comparisons need
// a file known to be there.
std::string bytesOf(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(file, ignored) ? testsupport::readFile(file) : std::string();
}

// Keeps only the nine permission bits. The struct starts zeroed, so a path that cannot be read
// gives 0 and matches neither 0700 nor 0600.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
}

class DatabaseHelperTest : public DatabaseTest {
protected:
    // What a fresh installation has: "seed.realm" beside the database, holding one country.
    fs::path makeSeed() {
        // Version 3 is the version the helper itself opens with, as the first test checks, so the
        // helper can use a copy of this file directly. The handle is local and gone before a
        // caller copies the file.
        auto store = os::ObjectStore::open(
            {dir.path(), "seed.realm", 3, DatabaseHelper::recordClasses(), nullptr});
        // ASSERT macros return without a value and do not compile in a function that returns a
        // path, so a failed open is recorded here and the path is returned all the same.
        EXPECT_TRUE(store);
        if (store) {
            EXPECT_FALSE(
                store.value()->write([](os::WriteTransaction& tx) { tx.add(country("seeded")); }));
        }
        return dir / "seed.realm";
    }
};

TEST_F(DatabaseHelperTest, OpensDefaultRealmPrivatelyAndPrintsItsPathOnce) {
    // The test does not create this folder: opening the database has to make it, and with access
    // for the owner alone.
    const fs::path folder = dir / "data";
    DatabaseHelper::configure({folder, nullptr, nullptr});
    // The capture spans the first open, two more ways to reach the same database, a close and a
    // reopen. Exactly one line is expected for all of it, so reopening after a close must not
    // print the path again.
    CaptureStdout();
    Database* first = DatabaseHelper::databaseInstance();
    EXPECT_EQ(DatabaseHelper::sharedDatabase(), first);
    EXPECT_EQ(DatabaseHelper::openDatabase(), first);
    DatabaseHelper::closeDatabase();
    ASSERT_NE(DatabaseHelper::databaseInstance(), nullptr);
    EXPECT_EQ(GetCapturedStdout(), (folder / "default.realm").string() + "\n");

    EXPECT_EQ(DatabaseHelper::databaseFilePath(), folder / "default.realm");
    EXPECT_EQ(database().schemaVersion(), 3u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "default.realm"), 0600u);
}

// A file written by a newer schema is not damage. It must stay in place byte for byte, with no
// replacement, while reads answer empty and deletes answer an error.
TEST_F(DatabaseHelperTest, ADatabaseThatDoesNotOpenIsKeptAndAnswers77310) {
    // Version 4 is one above the helper's 3. The inner block ends the handle before the bytes are
    // taken and before the helper tries the same file.
    const fs::path file = dir / "default.realm";
    {
        // A file of a newer schema version.
        auto newer = os::ObjectStore::open(
            {dir.path(), "default.realm", 4, DatabaseHelper::recordClasses(), nullptr});
        ASSERT_TRUE(newer);
        ASSERT_FALSE(newer.value()->write(
            [](os::WriteTransaction& tx) { tx.add(std::make_shared<Dns>()); }));
    }
    const std::string before = bytesOf(file);
    // Both attempts fail, yet together they may print only one line, so code that keeps asking for
    // the database does not flood the output.
    CaptureStdout();
    EXPECT_EQ(DatabaseHelper::databaseInstance(), nullptr);
    EXPECT_EQ(DatabaseHelper::databaseInstance(), nullptr);
    const std::string printed = GetCapturedStdout();
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;

    // The general error carries the reason the open failed as its inner error.
    const BaseExceptionPtr error = DatabaseHelper::databaseUnavailable();
    EXPECT_EQ(error->errorCode, 77310);
    EXPECT_EQ(error->errorMessage, "Database File Not Exist");
    EXPECT_EQ(error->errorDomain, "RepositoryException");
    EXPECT_NE(error->innerError(), nullptr);
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_TRUE(testsupport::movedAside(file).empty()) << "a newer file is not damaged";
    EXPECT_TRUE(DatabaseHelper::get<Country>().empty());
    EXPECT_TRUE(DatabaseHelper::deleteAll());
}

TEST_F(DatabaseHelperTest, ADamagedDatabaseIsMovedAsideAndReplacedByTheFreshFile) {
    const fs::path file = dir / "default.realm";
    const fs::path seed = makeSeed();
    // Called with the path of the database to replace. copy_file throws when the target exists, so
    // this also requires that the damaged file has left its place before the fresh one is asked
    // for.
    const auto installSeed = [&](const fs::path& database) {
        EXPECT_EQ(database, file);
        fs::copy_file(seed, database);
    };
    // With a fresh file the replacement holds its one country; without one the database starts
    // again empty.
    struct Case {
        testsupport::Damage damage;
        bool withFreshFile;
        std::vector<std::string> countries; // after the damage
    };
    for (const Case& c : {Case{testsupport::Damage::CutToHalf, true, {"seeded"}},
                          Case{testsupport::Damage::BadHeader, true, {"seeded"}},
                          Case{testsupport::Damage::GarbledPage, true, {"seeded"}},
                          // Found by the first read of the table, not at open.
                          Case{testsupport::Damage::GarbledTable, true, {"seeded"}},
                          Case{testsupport::Damage::BadHeader, false, {}}}) {
        SCOPED_TRACE(testsupport::damageName(c.damage) + (c.withFreshFile ? " seeded" : ""));
        fs::remove_all(dir / "aside");
        // std::function is spelled out because a lambda and nullptr have no common type for the
        // two arms of the conditional.
        DatabaseHelper::configure(
            {dir.path(), nullptr, nullptr, c.withFreshFile ? std::function(installSeed) : nullptr});
        // 500 countries are stored before the damage and one or none is expected after it, so a
        // read that still served old contents could not pass.
        std::vector<std::shared_ptr<Country>> many;
        for (int i = 0; i < 500; ++i)
            many.push_back(country("country-" + std::to_string(i)));
        store(many);
        // Closed first, so the damage is met by the next open or its first read and not by a
        // connection that is already running.
        DatabaseHelper::closeDatabase();
        testsupport::damage(file, c.damage);
        const std::string damaged = bytesOf(file);

        // Opening and reading share one capture, because a garbled table is reported only by the
        // read.
        CaptureStdout();
        const bool opened = DatabaseHelper::databaseInstance() != nullptr;
        std::vector<std::string> countries;
        for (const auto& found : DatabaseHelper::get<Country>())
            countries.push_back(found->country.value_or(""));
        // The capture is ended before the first ASSERT: an early return would otherwise leave
        // standard output redirected for later tests.
        const std::string printed = GetCapturedStdout();
        ASSERT_TRUE(opened);
        EXPECT_NE(printed.find("The inventory database " + file.string() + " cannot be used"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(countries, c.countries);
        const auto aside = testsupport::movedAside(file);
        ASSERT_EQ(aside.size(), 1u);
        // Compared inside EXPECT_TRUE, since EXPECT_EQ would print the bytes of both files on a
        // mismatch.
        EXPECT_TRUE(bytesOf(aside.front()) == damaged) << "kept as it was";
        // Out of the way of the next case.
        DatabaseHelper::closeDatabase();
        // The moved file goes to a folder of its own and the replacement is deleted, so the next
        // case starts without a database and again counts exactly one file moved aside.
        fs::create_directories(dir / "aside");
        fs::rename(aside.front(), dir / "aside" / aside.front().filename());
        fs::remove(file);
    }
}

// Here the file is garbled while the database is open, so a running statement meets the damage.
// Each case checks what that statement answers, and then that the same Database object works on
// with the fresh file.
TEST_F(DatabaseHelperTest, DamageAStatementMeetsIsMovedAsideOnceAndTheFreshFileTakesOver) {
    const fs::path file = dir / "default.realm";
    const fs::path seed = makeSeed();
    DatabaseHelper::configure({dir.path(), nullptr, nullptr,
                               [&](const fs::path& database) { fs::copy_file(seed, database); }});
    const auto slugs = [](const auto& countries) {
        std::vector<std::string> found;
        for (const auto& c : countries)
            found.push_back(c->country.value_or(""));
        return found;
    };
    // What meets the damage, and what it answers.
    struct Case {
        // meet returns the error its caller sees, or nothing; fails says which of the two is
        // expected.
        const char* name;
        std::function<std::optional<platform::Error>(Database&)> meet;
        bool fails;
    };
    const Case cases[] = {
        {"a read, answered from the fresh file",
         [&](Database& db) -> std::optional<platform::Error> {
             // A read can be answered again from the fresh file, so its caller gets the seeded
             // country and no error.
             auto found = db.objects<Country>();
             if (!found)
                 return found.error();
             EXPECT_EQ(slugs(found.value()), std::vector<std::string>{"seeded"});
             return std::nullopt;
         },
         false},
        {"a write",
         [](Database& db) {
             // A write is not repeated on the fresh file: its caller gets the error, and the later
             // check for "seeded" alone shows that "written" was not stored.
             return db.write([](DatabaseTransaction& tx) { tx.add(country("written")); });
         },
         true},
        {"a read inside a batch, which fails the batch's later writes",
         [](Database& db) {
             // Once a read in a batch has met the damage, the rest of the batch fails too.
             // Otherwise its later writes would land on the fresh file without the earlier state
             // they were based on.
             return db.writeBatch([&] {
                 EXPECT_FALSE(db.objects<Country>());
                 EXPECT_TRUE(db.write([](DatabaseTransaction& tx) { tx.add(country("written")); }));
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<Country>> many;
        for (int i = 0; i < 500; ++i)
            many.push_back(country("country-" + std::to_string(i)));
        store(many);
        // The pointer is kept across the replacement and compared afterwards: code holding a
        // Database* must be able to go on using it.
        Database* db = &database();
        testsupport::garbleTable(file, "Country");
        const std::string damaged = bytesOf(file);

        CaptureStdout();
        const auto outcome = c.meet(*db);
        const std::string printed = GetCapturedStdout();
        EXPECT_EQ(outcome.has_value(), c.fails);
        if (outcome) {
            EXPECT_TRUE(os::isDamagedFile(*outcome)) << outcome->message;
        }
        EXPECT_TRUE(testsupport::movedAsideOnce(file, "The inventory database", printed, damaged));
        // The same database goes on, on the fresh file; the damaged file is not met again.
        EXPECT_EQ(DatabaseHelper::databaseInstance(), db);
        EXPECT_EQ(slugs(DatabaseHelper::get<Country>()), std::vector<std::string>{"seeded"});
        // The fresh file takes writes at once: "seeded" and "later" make two, and the count of
        // files moved aside stays at one.
        ASSERT_FALSE(db->write([](DatabaseTransaction& tx) { tx.add(country("later")); }));
        EXPECT_EQ(db->objects<Country>().value().size(), 2u);
        EXPECT_EQ(testsupport::movedAside(file).size(), 1u);

        DatabaseHelper::closeDatabase();
        fs::remove_all(dir / "aside");
        fs::create_directories(dir / "aside");
        for (const auto& aside : testsupport::movedAside(file))
            fs::rename(aside, dir / "aside" / aside.filename());
        fs::remove(file);
    }
}

// A full disk must not be taken for damage. Writes fail and are rolled back, the file stays where
// it is, and the same open database writes again once there is room.
TEST_F(DatabaseHelperTest, AWriteThatFindsTheDiskFullLeavesTheFileAlone) {
    const fs::path folder = dir / "small";
    const bool mounted = testsupport::FullDisk::runWith(folder, [&](testsupport::FullDisk& disk) {
        // Fails the test if it is called at all. The first store creates the database here, so
        // this also shows that a missing file does not ask for the fresh file; only replacing a
        // damaged one does.
        DatabaseHelper::configure({folder, nullptr, nullptr, [](const fs::path&) {
                                       ADD_FAILURE() << "no fresh file on a full disk";
                                   }});
        store(country("DE"));
        disk.fill();
        // Each attempt carries 200 * 1024 = 204800 bytes of text. Three in a row show that
        // repeated failures do not end in the file being moved aside.
        const std::string many(200 * 1024, 'x');
        for (int i = 0; i < 3; ++i) {
            auto big = country("big-" + std::to_string(i));
            big->name = many;
            EXPECT_TRUE(database().write([&](DatabaseTransaction& tx) { tx.add(big); }));
        }
        EXPECT_TRUE(testsupport::movedAside(folder / "default.realm").empty());
        // Only "DE" is left, so none of the three failed writes left a record behind.
        EXPECT_EQ(DatabaseHelper::get<Country>().size(), 1u);
        disk.makeRoom();
        store(country("FR"));
        EXPECT_EQ(DatabaseHelper::get<Country>().size(), 2u);
        // Closed inside the callback, while the disk that holds the file is still there.
        DatabaseHelper::closeDatabase();
    });
    if (!mounted)
        GTEST_SKIP() << "a small disk of its own needs root";
}

// With a queue configured, a call from another thread gets no database, and the same call made on
// the queue does.
TEST_F(DatabaseHelperTest, TheDatabaseIsHandedOutOnlyOnItsQueue) {
    auto queue = std::make_shared<platform::SerialQueue>("inventory");
    DatabaseHelper::configure({dir.path(), queue, nullptr});
    CaptureStdout();
    EXPECT_EQ(DatabaseHelper::databaseInstance(), nullptr);
    GetCapturedStdout();
    bool stored = false;
    // sync waits for the block, so the plain bool can be read afterwards. An ASSERT inside leaves
    // only the lambda; stored then stays false and the check after it fails.
    queue->sync([&] {
        Database* db = DatabaseHelper::databaseInstance();
        ASSERT_NE(db, nullptr);
        stored = !db->write([](DatabaseTransaction& tx) { tx.add(country("DE")); });
    });
    EXPECT_TRUE(stored);
    queue->sync([&] { EXPECT_EQ(DatabaseHelper::get<Country>().size(), 1u); });
}

TEST_F(DatabaseHelperTest, ReplacedLocationLookupsAreReleasedOnTheQueueAfterTheRebuild) {
    // Runs its tasks only when told to, so the test can look at the old lookups both before and
    // after the task that releases them.
    auto queue = std::make_shared<platform::ManualExecutor>();
    DatabaseHelper::configure({dir.path(), queue, nullptr});
    Database* db = DatabaseHelper::databaseInstance();
    ASSERT_NE(db, nullptr);
    ASSERT_FALSE(db->write([](DatabaseTransaction& tx) { tx.add(country("DE")); }));
    // A weak pointer watches the old lookups without keeping them alive. The block below drops the
    // test's own strong reference, so from then on only the database side can hold them.
    std::weak_ptr<const LocationReadModel> replaced;
    {
        auto first = db->locations();
        ASSERT_TRUE(first);
        replaced = first.value();
    }

    // The added country makes the first lookups out of date, so the next request has to build new
    // ones holding two countries.
    ASSERT_FALSE(db->write([](DatabaseTransaction& tx) { tx.add(country("FR")); }));
    auto second = db->locations();
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value()->countries().size(), 2u);
    // Freed after the task that rebuilt them, not during the rebuild, and not kept.
    EXPECT_FALSE(replaced.expired());
    queue->runUntilIdle();
    EXPECT_TRUE(replaced.expired());
    EXPECT_EQ(db->currentLocations(), second.value());
}

TEST_F(DatabaseHelperTest, InsertReportsOnceAfterTheCommit) {
    int calls = 0;
    std::optional<platform::Error> outcome;
    // Reads from inside the completion: after a failed commit neither country may be there, after
    // a good one both must be.
    auto record = [&](const std::optional<platform::Error>& error) {
        ++calls;
        outcome = error;
        // The completion runs after the commit: the records are there (or not) for good.
        EXPECT_EQ(DatabaseHelper::get<Country>().size(), error ? 0u : 2u);
    };
    // The fault strikes one commit: the second insert succeeds without it being cleared. The
    // counter is checked as soon as insert returns, first 1 and then 2, so a failure is reported
    // exactly once as well.
    faults->failAt(os::FaultPoint::Commit);
    DatabaseHelper::insert({country("DE"), country("FR")}, record);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(os::isError(*outcome, os::ObjectStoreError::CommitFailed));

    DatabaseHelper::insert({country("DE"), country("FR")}, record);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(outcome);
}

TEST_F(DatabaseHelperTest, ReadsAndDeletesOfTheExportedHelper) {
    auto extras = std::make_shared<Extras>();
    extras->id = 1;
    ASSERT_FALSE(DatabaseHelper::addDataModelToDB(country("DE")));
    ASSERT_FALSE(DatabaseHelper::addDataModelToDB(country("FR", false)));
    ASSERT_FALSE(DatabaseHelper::addDataModelToDB(extras));

    auto all = DatabaseHelper::get<Country>();
    ASSERT_EQ(all.size(), 2u); // inactive ones too
    EXPECT_EQ(DatabaseHelper::get<Country>(os::key("country") == "FR").size(), 1u);

    // A stored record is changed by way of a detached copy: the new name reaches the database only
    // when the copy is added, and it then replaces the record with the same key. That is why one
    // country remains after the other is deleted, not two.
    auto copy = DatabaseHelper::detachedCopy(all[0]);
    EXPECT_TRUE(all[0]->isStored());
    EXPECT_FALSE(copy->isStored());
    copy->name = "Deutschland";
    ASSERT_FALSE(DatabaseHelper::addDataModelToDB(copy));
    EXPECT_EQ(DatabaseHelper::get<Country>(os::key("country") == "DE").at(0)->name, "Deutschland");

    ASSERT_FALSE(DatabaseHelper::deleteFromDb(*all[1]));
    EXPECT_EQ(DatabaseHelper::get<Country>().size(), 1u);
    // Takes the record classes to keep: the remaining country goes and the Extras record stays
    // until deleteAll.
    ASSERT_FALSE(DatabaseHelper::deleteAllExcept({&Extras::descriptor()}));
    EXPECT_TRUE(DatabaseHelper::get<Country>().empty());
    EXPECT_EQ(DatabaseHelper::get<Extras>().size(), 1u);
    ASSERT_FALSE(DatabaseHelper::deleteAll());
    EXPECT_TRUE(DatabaseHelper::get<Extras>().empty());
}

// UDP and TCP name each other as switches, so following the links without a stop would never end.
// The form goes UDP, TCP, UDP and then gives an empty list of switches.
TEST_F(DatabaseHelperTest, TheDictionaryFormOfCyclicProtocolSwitchesIsFinite) {
    auto udp = std::make_shared<Protocols>();
    udp->protocol = "UDP";
    auto tcp = std::make_shared<Protocols>();
    tcp->protocol = "TCP";
    udp->protocolSwitch = {tcp};
    tcp->protocolSwitch = {udp};
    // Storing one of the two is enough, as TCP is reached through UDP's list. Clearing the list
    // afterwards changes only the test's record; the stored one still has its switch below.
    store(udp);
    udp->protocolSwitch.clear(); // no cycle of shared pointers left behind in the test

    auto stored = DatabaseHelper::get<Protocols>(os::key("protocol") == "UDP");
    ASSERT_EQ(stored.size(), 1u);
    const Json dictionary = stored[0]->toDictionary();
    EXPECT_EQ(dictionary["protocolSwitch"][0]["protocol"], "TCP");
    EXPECT_EQ(dictionary["protocolSwitch"][0]["protocolSwitch"][0]["protocol"], "UDP");
    EXPECT_EQ(dictionary["protocolSwitch"][0]["protocolSwitch"][0]["protocolSwitch"],
              Json::array());
    EXPECT_FALSE(dictionary.contains("configuration")); // absent texts have no entry
}

TEST_F(DatabaseHelperTest, DefaultAccountPasswordsLiveInTheKeychainNotInTheFile) {
    auto account = std::make_shared<DefaultAccount>();
    account->id = "acc-1";
    account->vpn_username = "user";
    account->vpn_password = "pw-in-keychain-only";
    // The second account is stored only as part of another record, so passwords must be taken out
    // of records reached through links as well as of those added directly.
    auto root = std::make_shared<RepositoryLocalDataModel>();
    auto nested = std::make_shared<DefaultAccount>(*account);
    nested->id = "acc-2";
    nested->vpn_password = "nested-pw-in-keychain";
    root->default_account = {nested};
    store(account);
    store(root);
    EXPECT_EQ(account->vpn_password, "pw-in-keychain-only"); // the caller's record is unchanged

    const auto keychain = testsupport::testKeychain();
    EXPECT_EQ(keychain->get("ZephBPC.DefaultAccount", "acc-1"), "pw-in-keychain-only");
    EXPECT_EQ(keychain->get("ZephBPC.DefaultAccount", "acc-2"), "nested-pw-in-keychain");
    // The database is still open, so recent writes may be in the "-wal" side file and not yet in
    // the main one; both are searched. If there is no side file, the search runs over an empty
    // string.
    for (const char* suffix : {"", "-wal"}) {
        const std::string bytes = bytesOf(dir / (std::string("default.realm") + suffix));
        EXPECT_EQ(bytes.find("pw-in-keychain"), std::string::npos) << suffix;
        EXPECT_EQ(bytes.find("nested-pw"), std::string::npos) << suffix;
    }

    // Reopening makes the reads below start from the file, so the passwords they show have to be
    // put back from the keychain, for the nested account too.
    DatabaseHelper::closeDatabase();
    auto read = DatabaseHelper::get<DefaultAccount>(os::key("id") == "acc-1");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->vpn_password, "pw-in-keychain-only");
    auto roots = DatabaseHelper::get<RepositoryLocalDataModel>();
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0]->default_account.at(0)->vpn_password, "nested-pw-in-keychain");

    // A write that does not commit leaves the keychain as it was.
    account->vpn_password = "never-committed";
    // The new password must not reach the keychain when the commit fails, or the keychain and the
    // stored account would no longer match.
    faults->failAt(os::FaultPoint::Commit);
    EXPECT_TRUE(database().write([&](DatabaseTransaction& tx) { tx.add(account); }));
    EXPECT_EQ(keychain->get("ZephBPC.DefaultAccount", "acc-1"), "pw-in-keychain-only");

    // Storing the account without a password removes it from the keychain.
    account->vpn_password.reset();
    store(account);
    EXPECT_EQ(keychain->get("ZephBPC.DefaultAccount", "acc-1"), std::nullopt);
    EXPECT_EQ(DatabaseHelper::get<DefaultAccount>(os::key("id") == "acc-1").at(0)->vpn_password,
              std::nullopt);
}

} // namespace
