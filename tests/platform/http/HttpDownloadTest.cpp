#include "devservice/DevService.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using devservice::DevService;
using platform::HttpClient;
using platform::HttpDownload;
using platform::HttpDownloadResult;
using platform::ManualExecutor;
namespace HttpError = platform::HttpError;
namespace fs = std::filesystem;

namespace {

std::string payload(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = char((i * 7919) % 251);
    return bytes;
}

std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::exists(dir))
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    return files;
}

// Downloads into a temporary folder, recording progress and completion in the order the
// executor ran them.
class HttpDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        service.addRoute({.method = "GET", .path = "/files/*", .body = content});
    }

    HttpDownload downloadOf(const std::string& path) {
        HttpDownload download;
        download.request.url = service.url(path);
        download.request.idleTimeout = 10s;
        download.destination = [this](const std::string& suggested) {
            suggestedNames.push_back(suggested);
            return folder.path() / "packages" / suggested;
        };
        download.progress = [this](double fraction) {
            EXPECT_TRUE(executor->isCurrent());
            events.push_back("progress");
            fractions.push_back(fraction);
        };
        return download;
    }

    HttpClient::RequestId start(HttpDownload download) {
        return client.download(std::move(download), executor, [this](HttpDownloadResult r) {
            EXPECT_TRUE(executor->isCurrent());
            events.push_back("completion");
            ++completions;
            result = std::move(r);
        });
    }

    void finish() {
        ASSERT_TRUE(executor->runUntil([&] { return completions > 0; }, 20s));
        std::this_thread::sleep_for(20ms);
        executor->runUntilIdle();
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(events.back(), "completion");
    }

    const std::string content = payload(1 << 20);
    DevService service;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    HttpClient client;
    testsupport::TempDir folder;
    std::vector<std::string> suggestedNames;
    std::vector<std::string> events;
    std::vector<double> fractions;
    int completions = 0;
    HttpDownloadResult result;
};

} // namespace

TEST_F(HttpDownloadTest, FileArrivesWholeWithProgressInOrderBeforeTheCompletion) {
    service.setFault("GET", "/files/*", {.pacing = 5ms, .pacingChunk = 64 * 1024});
    start(downloadOf("/files/pkg/Velmora-4.2.pkg?channel=beta"));
    finish();

    ASSERT_TRUE(result.succeeded()) << result.error->message;
    EXPECT_EQ(result.response.status, 200);
    EXPECT_TRUE(result.response.body.empty());
    EXPECT_EQ(suggestedNames, (std::vector<std::string>{"Velmora-4.2.pkg"}));
    ASSERT_TRUE(result.file);
    EXPECT_EQ(*result.file, folder.path() / "packages" / "Velmora-4.2.pkg");
    EXPECT_EQ(testsupport::readFile(*result.file), content);
    EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{*result.file});

    ASSERT_GE(fractions.size(), 4u);
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_EQ(std::adjacent_find(fractions.begin(), fractions.end()), fractions.end());
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(HttpDownloadTest, AFileAlreadyInPlaceIsReplaced) {
    fs::create_directories(folder.path() / "packages");
    std::ofstream(folder.path() / "packages" / "app.bin") << "old contents, longer than new?";
    service.addRoute({.method = "GET", .path = "/files/app.bin", .body = "new"});
    start(downloadOf("/files/app.bin"));
    finish();
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(testsupport::readFile(folder.path() / "packages" / "app.bin"), "new");
    EXPECT_EQ(filesIn(folder.path()).size(), 1u);
}

TEST_F(HttpDownloadTest, SuggestedNameComesFromContentDispositionAndNeverLeavesTheFolder) {
    struct Case {
        std::string disposition;
        std::string path;
        std::string suggested;
    };
    const std::vector<Case> cases = {
        {"attachment; filename=\"Velmora Setup.pkg\"", "/files/x", "Velmora Setup.pkg"},
        {"attachment; filename=plain.zip; size=3", "/files/x", "plain.zip"},
        {"attachment; filename=\"../../.profile\"", "/files/x", ".profile"},
        {"attachment; filename=\"..\"", "/files/x", "download"},
        {"", "/files/name%20with%20space+plus.dmg", "name with space+plus.dmg"},
        {"", "/files/", "download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition + " " + c.path);
        service.addRoute({.method = "GET", .path = c.path, .handler = [c](const auto&) {
                              devservice::Response r = devservice::Response::text("data");
                              if (!c.disposition.empty())
                                  r.headers = {{"Content-Disposition", c.disposition}};
                              return r;
                          }});
        suggestedNames.clear();
        completions = 0;
        start(downloadOf(c.path));
        finish();
        ASSERT_TRUE(result.succeeded());
        EXPECT_EQ(suggestedNames, std::vector<std::string>{c.suggested});
        EXPECT_EQ(result.file->parent_path(), folder.path() / "packages");
    }
}

TEST_F(HttpDownloadTest, CancelledDownloadLeavesNoPartialFile) {
    service.setFault("GET", "/files/*", {.stallAfterBytes = 256 * 1024});
    const auto id = start(downloadOf("/files/big.bin"));
    ASSERT_TRUE(executor->runUntil([&] { return !fractions.empty(); }, 10s));
    EXPECT_FALSE(filesIn(folder.path()).empty()); // the partial file exists while it runs
    client.cancel(id);
    finish();
    ASSERT_FALSE(result.succeeded());
    EXPECT_EQ(result.error->code, HttpError::Cancelled);
    EXPECT_FALSE(result.file);
    EXPECT_TRUE(filesIn(folder.path()).empty());
    EXPECT_LT(fractions.back(), 1.0);
}

TEST_F(HttpDownloadTest, FailedDownloadsLeaveNoFile) {
    service.setFault("GET", "/files/cut.bin", {.closeConnection = true});
    std::ofstream(folder.path() / "blocker") << "a file where a folder should be";
    struct Case {
        const char* name;
        std::string path;
        fs::path destination;
        HttpError::Code code;
        std::size_t cap = std::size_t(1) << 30;
    };
    const std::vector<Case> cases = {
        {"connection closed", "/files/cut.bin", folder.path() / "out" / "cut.bin",
         HttpError::ConnectionLost},
        {"folder cannot be made", "/files/ok.bin", folder.path() / "blocker" / "sub" / "ok.bin",
         HttpError::CannotWriteFile},
        {"larger than allowed", "/files/big.bin", folder.path() / "out" / "big.bin",
         HttpError::DataLengthExceedsMaximum, content.size() - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpDownload download = downloadOf(c.path);
        download.destination = [&](const std::string&) { return c.destination; };
        download.request.maxResponseSize = c.cap;
        completions = 0;
        start(std::move(download));
        finish();
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error->code, c.code) << result.error->message;
        EXPECT_EQ(filesIn(folder.path()), std::vector<fs::path>{folder.path() / "blocker"});
    }
}

TEST_F(HttpDownloadTest, AnErrorStatusStillDeliversTheFileForTheCallerToJudge) {
    service.addRoute({.method = "GET", .path = "/files/missing", .status = 404, .body = "nope"});
    start(downloadOf("/files/missing"));
    finish();
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.response.status, 404);
    EXPECT_EQ(testsupport::readFile(*result.file), "nope");
}
