/*
 * Runs package downloads against a local test service and checks what the caller hears and what is
 * left on disk. Faults set on the package's path slow, stall or refuse the response, so that a
 * test can act while the transfer is under way. The progress and completion callbacks write into
 * an Outcome, and runUntil keeps things going until the awaited part of it has arrived. Whatever
 * the ending, the folder is inspected too: a finished download leaves just the package, a failed
 * or cancelled one leaves no package.
 */
#include "app/core/ApplicationError.h"
#include "devservice/routes/UpdatePackages.h"
#include "platform/http/HttpError.h"
#include "tests/app/core/NetworkTestSupport.h"

#include <fcntl.h>
#include <fstream>
#include <future>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace nettest;
namespace fs = std::filesystem;

namespace {

class Downloads : public NetworkTest {
protected:
    // Both lists grow by one with each progress call, so equal positions belong together. The
    // result stays empty until completion, which is what the tests wait for.
    struct Outcome {
        std::vector<double> fractions;
        std::vector<std::optional<double>> estimates;
        std::optional<NetworkingProtocol::Result<fs::path>> result;
    };

    // The callbacks hold a reference to the outcome, so it has to live until the download has
    // completed.
    std::string start(Endpoint endpoint, Outcome& outcome) {
        return networking->download(
            endpoint,
            [&outcome](const DownloadProgress& progress, std::optional<double> remaining) {
                outcome.fractions.push_back(progress.fractionCompleted);
                outcome.estimates.push_back(remaining);
            },
            [&outcome](NetworkingProtocol::Result<fs::path> result) {
                outcome.result.emplace(std::move(result));
            });
    }

    fs::path folder() const { return home.path() / "data" / "downloads"; }
    // Must be the path that Endpoint::packageBeta requests, because faults are set by path and
    // would otherwise not touch the download.
    const std::string path = "/assets/mac-2.0/packages/Beta/Velmora.deb";
};

} // namespace

TEST_F(Downloads, PackageLandsUnderItsOwnNameInAPrivateFolder) {
    // Sent in chunks of 64 KiB with a pause between them, so that progress is heard more than
    // once, as the check for two fractions needs.
    service.setFault("GET", path, {.pacing = 2ms, .pacingChunk = 64 * 1024});
    Outcome outcome;
    const std::string id = start(Endpoint::packageBeta, outcome);
    EXPECT_TRUE(networking->hasDownloadRequest(id));
    runUntil([&] { return outcome.result.has_value(); });

    ASSERT_TRUE(outcome.result->ok()) << outcome.result->error().message;
    const fs::path file = outcome.result->value();
    EXPECT_EQ(file, folder() / "Velmora.deb"); // not the "../Velmora.deb" the server suggests
    EXPECT_EQ(testsupport::readFile(file), *service.state<devservice::UpdatePackages>().package("Beta"));
    EXPECT_FALSE(fs::exists(folder().parent_path() / "Velmora.deb"));
    struct stat info {};
    ASSERT_EQ(::stat(folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(networking->hasDownloadRequest(id));

    ASSERT_GE(outcome.fractions.size(), 2u);
    EXPECT_TRUE(std::is_sorted(outcome.fractions.begin(), outcome.fractions.end()));
    EXPECT_EQ(outcome.fractions.back(), 1.0);
    EXPECT_EQ(outcome.estimates.back(), 0.0);

    // A second download replaces the file; only the package is in the folder.
    service.clearFaults();
    Outcome again;
    start(Endpoint::packageBeta, again);
    runUntil([&] { return again.result.has_value(); });
    ASSERT_TRUE(again.result->ok());
    // Counts every entry of the folder, hidden ones included, so a forgotten temporary would show
    // up as a second one.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
}

TEST_F(Downloads, CancelCompletesWithTheCancellationAndKeepsNoFile) {
    // The response stops after 100 KiB, so the download cannot finish before it is cancelled.
    // Waiting for the first progress makes sure that data has already arrived.
    service.setFault("GET", path, {.stallAfterBytes = 100 * 1024});
    Outcome outcome;
    const std::string id = start(Endpoint::packageBeta, outcome);
    runUntil([&] { return !outcome.fractions.empty(); });
    networking->cancelDownload(id);
    runUntil([&] { return outcome.result.has_value(); });
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->error().domain, platform::HttpError::domain);
    EXPECT_EQ(outcome.result->error().code, platform::HttpError::Cancelled);
    EXPECT_FALSE(networking->hasDownloadRequest(id));
    EXPECT_FALSE(fs::exists(folder() / "Velmora.deb"));
    // A cancellation reaches the caller as an error but is not reported to the hub.
    EXPECT_TRUE(hub->reports.empty());
}

TEST_F(Downloads, AnErrorStatusKeepsNoFile) {
    service.setFault("GET", path, {.status = 404});
    Outcome outcome;
    start(Endpoint::packageBeta, outcome);
    runUntil([&] { return outcome.result.has_value(); });
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->error().domain, HttpStatusError::domain);
    // The error's code is the HTTP status itself, in a domain of its own, apart from transport
    // errors such as a cancellation.
    EXPECT_EQ(outcome.result->error().code, 404);
    EXPECT_FALSE(fs::exists(folder() / "Velmora.deb"));
}

TEST_F(Downloads, RemainingTimeIsUnknownUntilSomethingArrived) {
    using std::chrono::seconds;
    // The values fit elapsed time × (1 − fraction) / fraction, rounded up: a quarter done after 3
    // s leaves 3 × 0.75 / 0.25 = 9 s. At fraction 0 this would divide by zero, so there is no
    // estimate.
    EXPECT_EQ(Networking::remainingSeconds(0, seconds(10)), std::nullopt);
    EXPECT_EQ(Networking::remainingSeconds(0.5, seconds(10)), 10.0);
    EXPECT_EQ(Networking::remainingSeconds(0.25, seconds(3)), 9.0);
    EXPECT_EQ(Networking::remainingSeconds(0.3, seconds(1)), 3.0); // 2.33 rounded up
    EXPECT_EQ(Networking::remainingSeconds(1, seconds(5)), 0.0);
}

TEST_F(Downloads, ADownloadSlowerThanItsPaceEndsAndKeepsNoFile) {
    // Replaces the fixture's networking with one that has a short timeout and a minimum pace. One
    // byte per 100 ms is about 10 bytes a second, against a limit of 1000.
    networking = Networking::create({.executor = executor,
                                     .http = &http,
                                     .downloadFolder = folder(),
                                     .timeout = 1s,
                                     .downloadLowSpeedLimit = 1000});
    // A byte per 100 ms: never silent, far below the pace, and no total limit to wait for.
    service.setFault("GET", path, {.pacing = 100ms, .pacingChunk = 1});
    Outcome outcome;
    start(Endpoint::packageBeta, outcome);
    runUntil([&] { return outcome.result.has_value(); });
    ASSERT_FALSE(outcome.result->ok());
    EXPECT_EQ(outcome.result->error().code, platform::HttpError::TimedOut);
    // Stricter than looking for the package: a temporary left behind would fail it too. The folder
    // itself must exist, or is_empty throws.
    EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(Downloads, WhatAKilledDownloadLeftIsRemovedAndADownloadInProgressKept) {
    fs::create_directories(folder());
    const auto write = [&](const std::string& name) {
        std::ofstream(folder() / name) << "partial";
        return folder() / name;
    };
    // Left by downloads of a program that was killed.
    const std::vector<fs::path> abandoned = {write(".Velmora.deb.Ab12Cd"),
                                             write(".Velmora.deb.manifest.XyZ987")};
    // Not temporaries of a download.
    const std::vector<fs::path> others = {write("Velmora.deb"), write(".Velmora.deb.ab12"),
                                          write("notes.txt"), write(".config")};
    // A temporary that a running copy of the program holds.
    const fs::path held = write(".Velmora.deb.HeLd01");
    // The lock marks the file as in use, and it lasts only while this descriptor is open, so it is
    // closed after the sweep has been checked.
    const int heldFd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
    // And one of this program's own downloads, under way.
    service.setFault("GET", path, {.stallAfterBytes = 100 * 1024});
    Outcome outcome;
    const std::string id = start(Endpoint::packageBeta, outcome);
    // Once progress has been heard the download has its own temporary, which the sweep must then
    // tell from the abandoned ones.
    runUntil([&] { return !outcome.fractions.empty(); });

    networking->removeAbandonedDownloads();
    std::promise<void> swept;
    // Tasks on the queue run in order, so this one signals that the sweep before it is done. The
    // wait has a limit so that a stuck queue fails the test instead of hanging it.
    http.callbackQueue().post([&] { swept.set_value(); }); // after the sweep, on its queue
    ASSERT_EQ(swept.get_future().wait_for(20s), std::future_status::ready);

    for (const auto& file : abandoned)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const auto& file : others)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(held));
    // The name of the running download's temporary is not known beforehand. It is what remains
    // with the prefix once the held file and the one with the short ending .ab12 are left out.
    std::vector<fs::path> inProgress;
    for (const auto& entry : fs::directory_iterator(folder()))
        if (entry.path().filename().string().starts_with(".Velmora.deb.") &&
            entry.path() != held && entry.path().filename() != ".Velmora.deb.ab12")
            inProgress.push_back(entry.path());
    EXPECT_EQ(inProgress.size(), 1u) << "the download's own temporary";
    ::close(heldFd);

    // Ending the download removes its temporary, which the sweep had left alone.
    networking->cancelDownload(id);
    runUntil([&] { return outcome.result.has_value(); });
    for (const auto& file : inProgress)
        EXPECT_FALSE(fs::exists(file));
}
