/*
 * Checks the life of the backup that surrounds a full inventory store: backing up copies the
 * database and clears it except for Extras, a committed store makes that copy stale, and a restore
 * brings it back if the store failed. The backup state kept in the database's metadata, "pending",
 * "restored" or absent, decides what the next backup or restore does. A table runs single
 * operations from prepared situations, and the remaining cases cover file permissions, error
 * wrapping, the completion of a store and the active filter.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/models/RepositoryLocalDataModel.h"

#include <functional>

using namespace zephbpc;
namespace fs = std::filesystem;
namespace os = platform::objectstore;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

class BaseRepositoryTest : public DatabaseTest {
public:
    // Adds to what is already stored without clearing it, so a row that wants different contents
    // relies on the clearing done by backupDatabase().
    void storeCountries(std::vector<std::string> slugs) {
        std::vector<std::shared_ptr<Country>> countries;
        for (const auto& slug : slugs) {
            countries.push_back(std::make_shared<Country>());
            countries.back()->country = slug;
        }
        store(countries);
    }
    // A record without a slug shows up as "?", so it makes a list comparison fail instead of being
    // passed over.
    std::vector<std::string> storedCountries() {
        std::vector<std::string> slugs;
        for (const auto& c : DatabaseHelper::get<Country>())
            slugs.push_back(c->country.value_or("?"));
        return slugs;
    }
    std::optional<std::string> backupState() {
        return database().metadata(BaseRepository::backupStateKey).value();
    }
    // A full store through the repository base, as the inventory service makes it.
    BaseExceptionPtr storeFullInventory(std::vector<std::string> slugs) {
        auto root = std::make_shared<RepositoryLocalDataModel>();
        for (const auto& slug : slugs) {
            root->countries.push_back(std::make_shared<Country>());
            root->countries.back()->country = slug;
        }
        BaseExceptionPtr outcome;
        int calls = 0;
        // The outcome is captured by reference and read right after the call, so the completion
        // has to run before write() returns. The counter catches a completion that is skipped or
        // called twice.
        BaseRepository::write(std::vector{root}, nullptr, [&](BaseExceptionPtr error) {
            ++calls;
            outcome = std::move(error);
        });
        EXPECT_EQ(calls, 1);
        return outcome;
    }

    BaseRepository repository;
};

enum class Operation { Backup, Restore };

// One row of the state table: arrange prepares the database and backup, the operation runs once,
// and the remaining fields are compared with what is left.
struct BackupRow {
    const char* name;
    std::function<void(BaseRepositoryTest&)> arrange;
    Operation operation;
    bool fails;
    std::vector<std::string> countries; // stored afterwards
    bool backupFile;                    // present afterwards
    std::optional<std::string> state;   // backup state afterwards
};

TEST_F(BaseRepositoryTest, BackupAndRestoreFollowTheirStateTable) {
    auto extras = [](BaseRepositoryTest& t) {
        auto e = std::make_shared<Extras>();
        e->id = 1;
        e->apiUrlJson = "{}";
        t.store(e);
    };
    const std::vector<BackupRow> rows = {
        {"no database file: nothing to back up",
         [](BaseRepositoryTest&) {},
         Operation::Backup,
         false,
         {},
         false,
         std::nullopt},
        {"backup copies the records and clears all but Extras",
         [&](BaseRepositoryTest& t) {
             t.storeCountries({"DE", "FR"});
             extras(t);
         },
         Operation::Backup,
         false,
         {},
         true,
         "pending"},
        {"a pending backup is kept and nothing more is cleared",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE"});
             t.repository.backupDatabase();
             // The first backup has cleared DE, so IT is alone in the database. The second call
             // finds the state "pending" and must neither overwrite the copy holding DE nor clear
             // IT.
             t.storeCountries({"IT"});
         },
         Operation::Backup,
         false,
         {"IT"},
         true,
         "pending"},
        {"restore without a backup leaves the database",
         [](BaseRepositoryTest& t) { t.storeCountries({"DE"}); },
         Operation::Restore,
         false,
         {"DE"},
         false,
         std::nullopt},
        {"restore after a failed store brings the records back and keeps the file",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE", "FR"});
             t.repository.backupDatabase();
             // Restoring replaces the contents and does not merge them: XX has to be gone, and the
             // result is DE and FR.
             t.storeCountries({"XX"}); // part of a store that failed
         },
         Operation::Restore,
         false,
         {"DE", "FR"},
         true,
         "restored"},
        {"a restored backup is kept by the next backup",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE"});
             t.repository.backupDatabase();
             // DE is back in the database and the state is "restored". The backup that follows
             // succeeds without clearing DE, unlike a fresh backup, which would leave the list
             // empty.
             t.repository.restoreBackup();
         },
         Operation::Backup,
         false,
         {"DE"},
         true,
         "restored"},
        {"a stale backup is never restored over newer data, and is dropped",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"OLD"});
             t.repository.backupDatabase();
             // The commit removes the backup state, which sets this case apart from a pending
             // backup. Restoring must then keep NEW, report no error and delete the file.
             t.storeFullInventory({"NEW"}); // committed: the backup is stale now
         },
         Operation::Restore,
         false,
         {"NEW"},
         false,
         std::nullopt},
        {"a stale backup is replaced by a fresh one",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"OLD"});
             t.repository.backupDatabase();
             // Same preparation as the row before, but a backup follows. Since the old copy is
             // stale, a new one is made and the database cleared, hence no countries and the state
             // "pending" again.
             t.storeFullInventory({"NEW"});
         },
         Operation::Backup,
         false,
         {},
         true,
         "pending"},
        {"without a database file the backup is copied in",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE"});
             t.repository.backupDatabase();
             // This also removes the metadata stored in the database, so the restore has just the
             // backup file to go by.
             BaseRepository::removeDatabaseFile();
         },
         Operation::Restore,
         false,
         {"DE"},
         true,
         "restored"},
        {"a failed copy clears nothing",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE"});
             // Copying comes before clearing, so when the copy fails DE is still there and neither
             // a file nor a state remains.
             t.faults->failAt(os::FaultPoint::Backup);
         },
         Operation::Backup,
         true,
         {"DE"},
         false,
         std::nullopt},
        {"a failed restore never leaves the database missing or half restored",
         [](BaseRepositoryTest& t) {
             t.storeCountries({"DE"});
             t.repository.backupDatabase();
             t.storeCountries({"XX"});
             // Armed last, so that the backup above succeeds and the restore is what fails. XX
             // stays in place and the state stays "pending", which leaves the backup available for
             // another restore.
             t.faults->failAt(os::FaultPoint::Restore);
         },
         Operation::Restore,
         true,
         {"XX"},
         true,
         "pending"},
    };
    for (const BackupRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The framework runs SetUp() once for the whole table, so each row repeats it by hand to
        // start with a newly configured database.
        SetUp();
        // The folder belongs to the fixture object and is shared by the rows, so both files have
        // to be deleted or one row's result would leak into the next.
        BaseRepository::removeDatabaseFile();
        repository.removeBackupFile();
        row.arrange(*this);
        BaseExceptionPtr error = row.operation == Operation::Backup ? repository.backupDatabase()
                                                                    : repository.restoreBackup();
        EXPECT_EQ(error != nullptr, row.fails);
        if (error) {
            EXPECT_EQ(error->errorDomain, "RepositoryException");
        }
        EXPECT_THAT(storedCountries(), ElementsAreArray(row.countries));
        EXPECT_EQ(repository.backupFileExists(), row.backupFile);
        // Expected of every row, even the first, which starts with the file removed, so the calls
        // before this check must have created it.
        EXPECT_EQ(BaseRepository::databaseFileExists(), true);
        EXPECT_EQ(backupState(), row.state);
        TearDown();
    }
}

TEST_F(BaseRepositoryTest, ClearingKeepsTheExtrasAndTheBackupIsPrivate) {
    auto extras = std::make_shared<Extras>();
    extras->id = 1;
    extras->activeUrl = "https://api";
    store(extras);
    storeCountries({"DE"});
    ASSERT_EQ(repository.backupDatabase(), nullptr);
    EXPECT_EQ(repository.backupFilePath(), dir / "default-backup.realm");
    // The mask keeps the nine read, write and execute bits, so the comparison demands exactly mode
    // 0600.
    EXPECT_EQ(fs::status(repository.backupFilePath()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // The backup has already cleared DE at this point, while the Extras record with its active URL
    // must survive.
    auto kept = DatabaseHelper::get<Extras>();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0]->activeUrl, "https://api");
}

TEST_F(BaseRepositoryTest, FinishWriteHandsOnTheOutcomeOnce) {
    int calls = 0;
    BaseRepository::finishWrite(std::nullopt, [&](BaseExceptionPtr error) {
        ++calls;
        EXPECT_EQ(error, nullptr);
    });
    // A database error is wrapped, not passed on as it is: the completion sees 77303, and the
    // original error with its code 5 stays reachable as the inner error.
    BaseRepository::finishWrite(platform::Error("SQLite", 5, "busy"), [&](BaseExceptionPtr error) {
        ++calls;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode, 77303);
        EXPECT_EQ(error->errorMessage, "Inventory insertion failed");
        EXPECT_EQ(error->errorDomain, "RepositoryException");
        ASSERT_NE(error->innerError(), nullptr);
        EXPECT_EQ(error->innerError()->code, 5);
    });
    EXPECT_EQ(calls, 2);
}

TEST_F(BaseRepositoryTest, AFullStoreCompletesOnceAfterItsCommit) {
    storeCountries({"DE"});
    ASSERT_EQ(repository.backupDatabase(), nullptr);

    // An armed fault strikes once. The first store below fails at its commit, and the identical
    // second one goes through.
    faults->failAt(os::FaultPoint::Commit);
    BaseExceptionPtr failed = storeFullInventory({"FR", "IT"});
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->errorCode, 77303);
    // DE is missing too, because the backup cleared it before the store began.
    EXPECT_TRUE(storedCountries().empty()); // nothing of the failed store
    EXPECT_EQ(backupState(), "pending");    // so the backup can still be restored

    EXPECT_EQ(storeFullInventory({"FR", "IT"}), nullptr);
    EXPECT_THAT(storedCountries(), ElementsAre("FR", "IT"));
    EXPECT_EQ(backupState(), std::nullopt);
    // The failed attempt left no root record behind, so the successful one accounts for the single
    // record.
    EXPECT_EQ(DatabaseHelper::get<RepositoryLocalDataModel>().size(), 1u);

    // A conversion error reaches the completion as 77308 around it; nothing is written.
    auto conversion = std::make_shared<BaseException>(77308, repositoryExceptionDomain);
    int calls = 0;
    BaseRepository::write(std::nullopt, conversion, [&](BaseExceptionPtr error) {
        ++calls;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->errorCode, 77308);
        // Compares pointers, so the exception passed in must itself be nested. The code alone
        // would not show this, as the outer and inner exception both carry 77308.
        EXPECT_EQ(error->innerBaseException(), conversion);
    });
    EXPECT_EQ(calls, 1);
}

// A filter value of false means "do not filter", not "inactive records": it gives the same
// predicate as nullopt. With neither a predicate nor a filter the result matches every record.
TEST(ActivePredicate, JoinsTheActiveFilterAfterThePredicateOnlyWhenTrue) {
    const os::Predicate byCountry = os::key("country") == "DE";
    EXPECT_EQ(BaseRepository::activePredicate(byCountry, true).description(),
              "country == 'DE' AND active == true");
    EXPECT_EQ(BaseRepository::activePredicate({}, true).description(), "active == true");
    EXPECT_EQ(BaseRepository::activePredicate(byCountry, false).description(), "country == 'DE'");
    EXPECT_EQ(BaseRepository::activePredicate(byCountry, std::nullopt).description(),
              "country == 'DE'");
    EXPECT_TRUE(BaseRepository::activePredicate({}, false).matchesAll());
}

} // namespace
