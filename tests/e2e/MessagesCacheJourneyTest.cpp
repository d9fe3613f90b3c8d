// The cloud cache at a quit: the messages the program took from the service before it quit are
// in its cache once the process has ended, also when the cache was slow to write then.

#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "tests/e2e/JourneyFixture.h"
#include "tests/support/WriteLock.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using e2e::succeeded;

class MessagesCache : public e2e::JourneyFixture {
protected:
    fs::path cacheFile() const {
        return home / "data" / "com.velmora.app.mac" / "CloudDocuments.sqlite";
    }

    // The paths of the messages the (closed) cache holds.
    std::vector<std::string> cachedMessages() const {
        std::vector<std::string> paths;
        sqlite3* db = nullptr;
        sqlite3_stmt* rows = nullptr;
        if (sqlite3_open_v2(cacheFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db,
                               "SELECT name FROM documents WHERE target = 'nc_mac' ORDER BY name",
                               -1, &rows, nullptr) == SQLITE_OK)
            while (sqlite3_step(rows) == SQLITE_ROW)
                paths.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
        else
            ADD_FAILURE() << "cannot read " << cacheFile() << ": " << sqlite3_errmsg(db);
        sqlite3_finalize(rows);
        sqlite3_close_v2(db);
        return paths;
    }

    void removeCloudDocument(const std::string& path) {
        platform::HttpRequest request;
        request.method = platform::HttpMethod::Delete;
        request.url = serviceURL + "/cloud/v1/projects/velmora-dev/documents/" + path;
        const auto executor = std::make_shared<platform::ManualExecutor>();
        platform::HttpClient client;
        std::optional<platform::HttpResult> result;
        client.send(request, executor, [&](platform::HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, stepTimeout));
        ASSERT_EQ(result->response.status, 200) << result->response.body;
    }
};

TEST_F(MessagesCache, AQuitWhileTheCacheIsSlowKeepsEveryChangeTheProgramTook) {
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_NO_FATAL_FAILURE(publishMessage("stays", "It stays"));
    ASSERT_NO_FATAL_FAILURE(publishMessage("removed", "It is removed"));
    ASSERT_TRUE(listsMessage("It stays")) << driver.shownControls();
    ASSERT_TRUE(listsMessage("It is removed")) << driver.shownControls();

    // Another program holds the cache's file: the program's writes wait.
    testsupport::WriteLock slowDisk(cacheFile());
    ASSERT_NO_FATAL_FAILURE(publishMessage("late", "It came late"));
    ASSERT_TRUE(listsMessage("It came late")) << driver.shownControls();
    ASSERT_NO_FATAL_FAILURE(removeCloudDocument("nc_mac/removed"));
    ASSERT_TRUE(listsMessage("It is removed", false)) << driver.shownControls();
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    // The event loop is over: only the program's end can still write the cache.
    ASSERT_TRUE(becomes([&] { return printed("velmora: quit"); })) << appOutput();
    slowDisk.release();
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());

    const auto cached = cachedMessages();
    EXPECT_TRUE(std::ranges::count(cached, "nc_mac/stays") == 1 &&
                std::ranges::count(cached, "nc_mac/late") == 1 &&
                std::ranges::count(cached, "nc_mac/removed") == 0)
        << testing::PrintToString(cached);
}

} // namespace
