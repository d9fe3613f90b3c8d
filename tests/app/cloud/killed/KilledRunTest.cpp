#include "app/cloud/CloudSyncService.h"
#include "tests/app/cloud/DocumentStoreTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/WriteLock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

using namespace cloudtest;
namespace fs = std::filesystem;

namespace {

using Ids = std::vector<std::string>;

DocumentData message(const std::string& title) {
    return {{"title", title}, {"app_version_from", "1"}, {"app_version_to", "9"}};
}

// Runs of the program's cloud content (cloud-run) on one folder, against the test's service:
// each is quit as a quit does, or killed.
class KilledRunTest : public DocumentStoreTest {
protected:
    void TearDown() override {
        run_.ended(SIGKILL);
        DocumentStoreTest::TearDown();
    }

    // A run; with `killAt`, it kills itself while its message listener takes that message.
    void start(const std::optional<std::string>& killAt = std::nullopt) {
        fs::create_directories(folder_);
        std::vector<std::string> arguments = {CLOUD_RUN, folder_.string(), service.url("/cloud"),
                                              devservice::CloudDocuments::projectId,
                                              cloud().issueCustomToken("u1")};
        if (killAt)
            arguments.push_back(*killAt);
        ASSERT_TRUE(run_.start(std::move(arguments), folder_ / "runs.log"));
    }

    // The end of the run: its wait status.
    int ended(int signal) { return run_.ended(signal); }

    void quit() {
        const int status = ended(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    }

    // The ids of the messages the runs stored for alice.
    Ids stored() const {
        Ids ids;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2((folder_ / "Velmora.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* rows = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT id FROM AppNotification WHERE username = 'alice' "
                                   "ORDER BY id",
                                   -1, &rows, nullptr) == SQLITE_OK)
                while (sqlite3_step(rows) == SQLITE_ROW)
                    ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
            sqlite3_finalize(rows);
        }
        sqlite3_close(db);
        return ids;
    }

    static bool waitFor(const std::function<bool()>& done) {
        return testsupport::ChildRun::waitFor(done);
    }

    // A run that stores m1, m2 and m3 and quits.
    void firstRun() {
        for (const std::string id : {"m1", "m2", "m3"})
            put("nc_mac/" + id, message(id));
        start();
        ASSERT_TRUE(waitFor([&] { return stored() == Ids{"m1", "m2", "m3"}; })) << log();
        quit();
        ASSERT_TRUE(waitFor([&] { return cloud().openStreams() == 0; }));
    }

    std::string log() const { return testsupport::readFile(folder_ / "runs.log"); }

    fs::path folder_ = home.path() / "run";
    fs::path cacheFile_ = folder_ / "CloudDocuments.sqlite";
    testsupport::ChildRun run_;
};

} // namespace

// Killed while it takes the service's changes (two removals and an addition): nothing of the
// batch was saved, and the next start shows what the service holds once its state arrives.
TEST_F(KilledRunTest, KilledWhileTakingChangesTheNextStartShowsWhatTheServiceHolds) {
    firstRun();
    cloud().removeDocument("nc_mac/m1");
    cloud().removeDocument("nc_mac/m2");
    put("nc_mac/m4", message("m4"));
    start("m4");
    const int status = ended(0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << log();
    EXPECT_EQ(stored(), (Ids{"m1", "m2", "m3"})) << "the batch is saved whole or not at all";

    start();
    EXPECT_TRUE(waitFor([&] {
        return stored() == Ids{"m3", "m4"};
    })) << testing::PrintToString(stored())
        << "\n"
        << log();
    quit();
}

// Killed once it saved a change but before its cache took it (the cache's disk is slow), and the
// message it added is gone from the service by the next start, which brings no other change:
// that start removes it too.
TEST_F(KilledRunTest, KilledBeforeTheCacheTookASavedChangeTheNextStartShowsWhatTheServiceHolds) {
    firstRun();
    start();
    // Its four listeners listen: the cache was read and written at their start.
    ASSERT_TRUE(waitFor([&] { return cloud().openStreams() == 4; })) << log();
    {
        testsupport::WriteLock slowDisk(cacheFile_);
        put("nc_mac/m4", message("m4"));
        ASSERT_TRUE(waitFor([&] { return stored() == Ids{"m1", "m2", "m3", "m4"}; })) << log();
        const int status = ended(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status)) << log();
    }
    cloud().removeDocument("nc_mac/m4");

    start();
    EXPECT_TRUE(waitFor([&] {
        return stored() == Ids{"m1", "m2", "m3"};
    })) << testing::PrintToString(stored())
        << "\n"
        << log();
    quit();
}

// Killed while it stores a batch too large for one turn of its main queue, after the batch was
// given (and its cache may have taken it): the next start stores the whole batch.
TEST_F(KilledRunTest, KilledWhileStoringALargeBatchOverSeveralTurnsTheNextStartStoresItAll) {
    firstRun();
    Ids all = {"m1", "m2", "m3"};
    const int count = 2 * int(CloudSyncService::messageChangesPerTurn) + 100;
    for (int n = 0; n < count; ++n) {
        char id[16];
        std::snprintf(id, sizeof id, "n%04d", n);
        put(std::string("nc_mac/") + id, message(id));
        all.emplace_back(id);
    }
    std::sort(all.begin(), all.end());
    char last[16];
    std::snprintf(last, sizeof last, "n%04d", count - 50); // in the batch's last turn
    start(std::string(last));
    const int status = ended(0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << log();
    ASSERT_LT(stored().size(), all.size()) << "killed before it stored them all";

    start();
    EXPECT_TRUE(waitFor([&] { return stored() == all; })) << stored().size() << "\n" << log();
    quit();
}
