/*
 * Tests how a database shipped in the resource folder is installed as the working copy, and what
 * is reported about that copy. The fixture points the main bundle at a temporary folder, and
 * makeSeed() switches the database code to that folder and back to create a seed. Calls to
 * seedDatabaseFile() then act on the test's own database directory.
 */
#include "tests/ZephBPC/records/DatabaseFixture.h"

#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/services/LocalInventoryData.h"

#include "platform/bundle/Bundle.h"

#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace zephbpc;
namespace fs = std::filesystem;

namespace {

// A bundle whose resource folder may hold a seed "default.realm".
class LocalInventoryDataTest : public DatabaseTest {
public:
    void SetUp() override {
        DatabaseTest::SetUp();
        fs::create_directories(resources.path());
        platform::Bundle::setMainForTesting(std::make_shared<platform::Bundle>(
            platform::Bundle::InfoDictionary{}, std::vector<fs::path>{resources.path()}));
    }
    void TearDown() override {
        // The global bundle is cleared first, so it does not outlast the temporary folder it
        // refers to.
        platform::Bundle::setMainForTesting(nullptr);
        DatabaseTest::TearDown();
    }

    // A seed database holding one country, made by the library's own database code.
    void makeSeed(const std::string& slug) {
        // Sends the database code to the resource folder for the time of the store. The database
        // is closed before the usual directory and fault settings return, so later access opens
        // the test's own file and not the seed.
        DatabaseHelper::configure({resources.path(), nullptr, nullptr});
        auto country = std::make_shared<Country>();
        country->country = slug;
        store(country);
        DatabaseHelper::closeDatabase();
        DatabaseHelper::configure({dir.path(), nullptr, faults});
    }

    std::vector<std::string> storedSlugs() {
        std::vector<std::string> slugs;
        // A country without a code appears as an empty text, so it still counts in the comparison.
        for (const auto& country : DatabaseHelper::get<Country>())
            slugs.push_back(country->country.value_or(""));
        return slugs;
    }

    testsupport::TempDir resources{"zephbpc-resources"};
};

TEST_F(LocalInventoryDataTest, SeedInstallsThePrivateCopyOnlyWhenThereIsNoDatabase) {
    makeSeed("DE");
    LocalInventoryData::seedDatabaseFile();
    EXPECT_EQ(storedSlugs(), std::vector<std::string>{"DE"});
    struct stat info {};
    ASSERT_EQ(::stat(DatabaseHelper::databaseFilePath().c_str(), &info), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An existing database is never overwritten, even by a different seed.
    DatabaseHelper::closeDatabase();
    // Removes the first seed so that the second is built as a new database, not added to the old
    // one.
    fs::remove(resources / "default.realm");
    makeSeed("FR");
    LocalInventoryData::seedDatabaseFile();
    // Still "DE" although the folder now offers "FR".
    EXPECT_EQ(storedSlugs(), std::vector<std::string>{"DE"});
}

TEST_F(LocalInventoryDataTest, NoSeedResourceLeavesNoDatabaseFile) {
    LocalInventoryData::seedDatabaseFile();
    EXPECT_FALSE(fs::exists(DatabaseHelper::databaseFilePath()));
    EXPECT_EQ(LocalInventoryData::databaseFileInformation(), nullptr);
}

TEST_F(LocalInventoryDataTest, InformationAnswersTheRecordedInventoryDateNotTheFileTime) {
    store(std::make_shared<Country>());
    auto before = LocalInventoryData::databaseFileInformation();
    ASSERT_NE(before, nullptr);
    // The file exists and has a time of its own, but that is not reported as the inventory's date.
    EXPECT_FALSE(before->lastModified) << "nothing was downloaded yet";
    EXPECT_GT(before->contentLength.value_or(0), 0);
    EXPECT_TRUE(before->date);
    EXPECT_EQ(before->etag, std::string());

    // Whole seconds, so the value can be compared exactly after being stored and read back.
    const auto remote = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
    // The date is recorded through the caller's transaction. A result that tests false means the
    // write succeeded.
    ASSERT_FALSE(database().write(
        [&](DatabaseTransaction& tx) { LocalInventoryData::recordInventoryDate(tx, remote); }));
    // Later writes move the file's time, not the inventory's date.
    store(std::make_shared<Country>());
    EXPECT_EQ(LocalInventoryData::databaseFileInformation()->lastModified, remote);

    LocalInventoryData::forgetInventoryDate();
    // Forgetting removes only the recorded date; the file is still there, so information is still
    // returned.
    EXPECT_FALSE(LocalInventoryData::databaseFileInformation()->lastModified);
}

} // namespace
