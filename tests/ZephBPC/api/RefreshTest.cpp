#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/network/BPCNetworkConfig.h"
#include "ZephBPC/records/models/Reseller.h"
#include "ZephBPC/services/LocalInventoryData.h"
#include "devservice/ObjectStore.h"
#include "tests/support/DamagedFile.h"

using namespace facadetest;
using Clock = std::chrono::system_clock;

namespace {

class RefreshTest : public FacadeTest {
protected:
    // The stored inventory's recorded date.
    std::optional<Clock::time_point> localDate() {
        std::optional<Clock::time_point> date;
        manager->sync([&] {
            if (auto info = zephbpc::LocalInventoryData::databaseFileInformation())
                date = info->lastModified;
        });
        return date;
    }

    // One header check; whether it started a refresh (waiting for that refresh to end).
    bool check() {
        manager->getInventoryInXInterval();
        EXPECT_TRUE(awaitEvent(RunEvent::Kind::checkFinished));
        const bool refreshed = last(RunEvent::Kind::checkFinished)->refreshDue;
        if (refreshed) {
            EXPECT_TRUE(awaitRun());
        }
        return refreshed;
    }

    void setRemoteDate(Clock::time_point date) {
        service.inventory().setDocument(inventorygen::generateInventory({}), date);
    }
};

TEST_F(RefreshTest, TheCheckComparesTheStoredDocumentWithTheRecordedDownload) {
    startAndDownload();
    const auto local = localDate();
    ASSERT_TRUE(local) << "a download records its date";
    const auto second = std::chrono::floor<std::chrono::seconds>(*local);

    struct Case {
        Clock::duration remoteOffset; // from the recorded date, to the second
        bool refresh;
    };
    const Case cases[] = {
        {0s, false},
        {500ms, false},
        {-10s, false},
        {1s, true},
    };
    for (const auto& c : cases) {
        setRemoteDate(second + c.remoteOffset);
        EXPECT_EQ(check(), c.refresh) << std::chrono::duration<double>(c.remoteOffset).count();
        if (c.refresh) {
            // The refresh records the stored document's date: the same date is current now.
            EXPECT_EQ(localDate(), second + c.remoteOffset);
            EXPECT_EQ(last(RunEvent::Kind::runFinished)->source, "S3AmazonApi");
            EXPECT_FALSE(check());
        }
    }

    // Without a recorded date (a failed update forgets it) every check refreshes.
    manager->sync([] { zephbpc::LocalInventoryData::forgetInventoryDate(); });
    EXPECT_TRUE(check());

    // A reply without Last-Modified refreshes; a failed header request does not.
    service.addRoute({.method = "GET", .path = storedDocument, .handler = [](const auto&) {
                          return devservice::Response::json(
                              inventorygen::envelope(inventorygen::generateInventory({})));
                      }});
    EXPECT_TRUE(check());
    service.setFault("GET", storedDocument, {.status = 500});
    EXPECT_FALSE(check());

    // A document past the reply cap: the header reply declares its length, never sends it, and
    // the check goes on.
    service.clearFaults();
    service.addRoute(
        {.method = "HEAD", .path = storedDocument, .handler = [&](const auto&) {
             devservice::Response response;
             response.headers = {
                 {"Last-Modified", devservice::httpDate(second + 1h)},
                 {"Content-Length", std::to_string(zephbpc::BPCNetworkConfig::maxReplySize * 2)}};
             return response;
         }});
    EXPECT_TRUE(check());
    EXPECT_EQ(last(RunEvent::Kind::runFinished)->error, nullptr);
}

TEST_F(RefreshTest, AGarbledTableFoundByAQueryBringsTheSeedBackAndTheNextCheckDownloadsAll) {
    startAndDownload();
    // The stored document: older than what is stored, and one country fewer than the seed.
    auto document = inventorygen::generateInventory({});
    document["countries"].erase(document["countries"].begin());
    service.inventory().setDocument(document, Clock::now() - 24h);
    EXPECT_FALSE(check());

    const auto file = dir / "default.realm";
    manager->sync([] {});
    testsupport::garbleTable(file, "Country");
    testing::internal::CaptureStdout();
    const Answer countries = query("getCountries");
    const Answer country = query("getCountry", {"DE"});
    const std::string printed = testing::internal::GetCapturedStdout();

    // The query that met the damage answers from the seed.
    EXPECT_EQ(countries.code(), 0);
    EXPECT_EQ(countries.value.size(), 60u);
    EXPECT_EQ(country.code(), 0);
    const std::string line = "The inventory database " + file.string() + " cannot be used";
    EXPECT_NE(printed.find(line), std::string::npos) << printed;
    EXPECT_EQ(printed.find(line), printed.rfind(line)) << "said once";
    EXPECT_EQ(testsupport::movedAside(file).size(), 1u);

    // The seed's date says nothing of the stored document: the next check downloads it whole.
    EXPECT_FALSE(localDate());
    EXPECT_TRUE(check());
    EXPECT_EQ(last(RunEvent::Kind::runFinished)->source, "S3AmazonApi");
    EXPECT_EQ(last(RunEvent::Kind::runFinished)->error, nullptr);
    EXPECT_EQ(query("getCountries").value.size(), 59u);
    EXPECT_FALSE(check());
    EXPECT_EQ(testsupport::movedAside(file).size(), 1u);
}

TEST_F(RefreshTest, TheTimerTicksOnTheVirtualClockAtTheDocumentsInterval) {
    struct Case {
        std::optional<double> interval; // in the API-URL document
        double scheduled;
    };
    const Case cases[] = {{10.0, 60.0}, {7200.0, 7200.0}, {std::nullopt, 3600.0}, {0.0, 3600.0}};
    for (const auto& c : cases) {
        auto document = inventorygen::apiUrlsDocument(service.url("/api/"), service.url("/api/"));
        if (c.interval)
            document["data_update_interval_in_seconds"] = *c.interval;
        else
            document.erase("data_update_interval_in_seconds");
        service.objects().put("/bpc/velmora-dev/config/api_urls_v3.json",
                              platform::json::dump(inventorygen::envelope(document)));

        // Start-up schedules 3600 s; the run ends once the document is in, rescheduled.
        startAndDownload();
        ASSERT_TRUE(main->runUntil([&] { return manager->updateInterval() == c.scheduled; }, 10s))
            << c.scheduled;

        const auto checks = count(RunEvent::Kind::checkFinished);
        main->advance(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(c.scheduled) - 1s));
        main->runUntil([] { return false; }, 100ms);
        EXPECT_EQ(count(RunEvent::Kind::checkFinished), checks);
        main->advance(1s);
        EXPECT_TRUE(awaitEvent(RunEvent::Kind::checkFinished));

        ZephBPCManager::resetForTesting();
        manager.reset();
        events.clear();
        std::filesystem::remove_all(dir.path());
    }
}

TEST_F(RefreshTest, ARefreshWithoutResellerValidatesAndKeepsOneReseller) {
    // The first download came from storage: no token is held.
    validator->answerWithError(zephcore::ApiException{5002, "unreachable"});
    manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
    ASSERT_TRUE(awaitRun());
    ASSERT_EQ(zephbpc::DIManager::shared().auth(), nullptr);

    for (const char* id : {"0", "", "x42", "-3"}) {
        auto token = validToken();
        token->resellerId = id;
        validator->answerWithToken(token);
        manager->getInventory();
        ASSERT_TRUE(awaitRun()) << id;
        EXPECT_EQ(last(RunEvent::Kind::runFinished)->error->errorCode, 7205) << id;
    }
    EXPECT_EQ(service.requests("GET", storedDocument).size(), 1u);

    auto token = validToken();
    token->resellerId = "42";
    token->resellerUid = "reseller-42";
    validator->answerWithToken(token);
    manager->getInventory();
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(zephbpc::DIManager::shared().auth()->resellerUid, "reseller-42");
    EXPECT_EQ(service.requests("GET", "/bpc/reseller-42/inventory/shared/mac/v3/app.json").size(),
              1u);
    // The stored document then names its own reseller, the one stored from then on.
    std::vector<std::int64_t> resellers;
    manager->sync([&] {
        for (const auto& reseller : zephbpc::DatabaseHelper::get<zephbpc::Reseller>())
            resellers.push_back(reseller->resellerId);
    });
    EXPECT_EQ(resellers, std::vector<std::int64_t>{7});

    // With a reseller uid held, a refresh goes straight to storage.
    manager->getInventory();
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(validator->calls().size(), 6u);
}

} // namespace
