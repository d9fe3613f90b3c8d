#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/records/models/RepoTimestamp.h"

using namespace facadetest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

constexpr const char* notStarted = "Before using sharedInstance(), you have to initialize "
                                   "sharedInstanceWith(zephConfiguration: ) first.\n";

class StartupTest : public FacadeTest {
protected:
    std::size_t inventoryRequests() {
        return requestsStartingWith("GET", "/api/bpc/v3/reseller/inventory/") +
               requestsStartingWith("GET", "/bpc/velmora-dev/inventory/");
    }
};

TEST_F(StartupTest, AMissingOrEmptySecretKeyStopsStartUp) {
    for (std::optional<std::string> key :
         {std::optional<std::string>(), std::optional(std::string())}) {
        CaptureStdout();
        EXPECT_EQ(ZephBPCManager::sharedInstanceWith(configuration(key), environment()), nullptr);
        EXPECT_EQ(ZephBPCManager::sharedInstance(), nullptr);
        EXPECT_EQ(GetCapturedStdout(), std::string("Secret Key is required\n") + notStarted);
    }
    main->runUntilIdle();
    EXPECT_TRUE(validator->calls().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "default.realm"));
}

TEST_F(StartupTest, ARepeatedStartUpAnswersTheFirstManagerAndChangesNothing) {
    auto first = startAndDownload();
    ASSERT_NE(first, nullptr);
    auto other = environment();
    other.dataDirectory = dir / "other";
    EXPECT_EQ(ZephBPCManager::sharedInstanceWith(configuration("another key"), other), first);
    EXPECT_EQ(ZephBPCManager::sharedInstance(), first);
    // The key is still checked.
    EXPECT_EQ(ZephBPCManager::sharedInstanceWith(configuration(""), other), nullptr);
    main->runUntil([] { return false; }, 200ms);
    EXPECT_EQ(validator->calls().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "other"));
    EXPECT_EQ(first->updateInterval(), 3600.0);
}

TEST_F(StartupTest, TheTokenDecidesTheFirstDownload) {
    // A token: the inventory API, with the token, stored in the container first.
    startAndDownload();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].source, "InventoryApi");
    EXPECT_EQ(events[0].error, nullptr);
    EXPECT_EQ(zephbpc::DIManager::shared().auth()->resellerUid, "velmora-dev");
    // The seed's time stamp goes with the request.
    EXPECT_EQ(
        service.requests("GET", "/api/bpc/v3/reseller/inventory/shared/mac/1700000000").size(), 1u);
    EXPECT_EQ(query("getCountries").value.size(), 60u);
}

TEST_F(StartupTest, ARefusedTokenDownloadsNothingAndKeepsTheSeed) {
    validator->answerWithRefusal();
    manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(events.back().source, "AccessToken");
    EXPECT_EQ(events.back().error->errorCode, 5003);
    EXPECT_EQ(inventoryRequests(), 0u);
    EXPECT_EQ(zephbpc::DIManager::shared().auth(), nullptr);
    // The seed installed at start-up answers.
    EXPECT_EQ(query("getCountries").value.size(), 60u);
}

TEST_F(StartupTest, AnotherValidationFailureDownloadsTheStoredDocument) {
    validator->answerWithError(zephcore::ApiException{5002, "no address answered"});
    manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(events.back().source, "S3AmazonApi");
    EXPECT_EQ(events.back().error, nullptr);
    EXPECT_EQ(service.requests("GET", "/bpc/velmora-dev/inventory/shared/mac/v3/app.json").size(),
              1u);
}

} // namespace
