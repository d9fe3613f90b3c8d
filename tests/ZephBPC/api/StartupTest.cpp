/*
 * Checks what start-up returns, prints, requests and leaves on disk for different secret keys,
 * token answers and base addresses. A test sets the validator's answer first, then starts the
 * manager and drives the main executor by hand until the run has ended. Only then does it read the
 * recorded run events, the validator's calls and the service's requests. The token's outcome picks
 * the source of the first inventory: the inventory API, the stored document or the installed seed
 * alone.
 */
#include "tests/ZephBPC/api/FacadeFixture.h"

#include "ZephBPC/network/ApiUrlsModel.h"
#include "ZephBPC/network/BPCNetworkConfig.h"
#include "ZephBPC/records/models/RepoTimestamp.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"
#include "devservice/RawHttpCapture.h"
#include "platform/http/HttpClient.h"
#include "tests/support/ProxyVariables.h"

using namespace facadetest;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Compared character for character with the captured output, so the final newline is part of the
// expected text.
constexpr const char* notStarted = "Before using sharedInstance(), you have to initialize "
                                   "sharedInstanceWith(zephConfiguration: ) first.\n";

class StartupTest : public FacadeTest {
protected:
    // Adds up the requests for both sources, the inventory API and the stored document, so that
    // zero means neither was asked.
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
        // One capture spans both calls, so this also fixes their order: the refused start prints
        // the first line, the lookup of the manager that was never made prints the second.
        EXPECT_EQ(GetCapturedStdout(), std::string("Secret Key is required\n") + notStarted);
    }
    // Work that start-up had merely queued would run here, before the checks that nothing
    // happened.
    main->runUntilIdle();
    EXPECT_TRUE(validator->calls().empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "default.realm"));
}

TEST_F(StartupTest, ARepeatedStartUpAnswersTheFirstManagerAndChangesNothing) {
    auto first = startAndDownload();
    ASSERT_NE(first, nullptr);
    auto other = environment();
    // A directory of its own makes a second start visible: had it taken effect, the folder would
    // exist at the end.
    other.dataDirectory = dir / "other";
    EXPECT_EQ(ZephBPCManager::sharedInstanceWith(configuration("another key"), other), first);
    EXPECT_EQ(ZephBPCManager::sharedInstance(), first);
    // The key is still checked.
    EXPECT_EQ(ZephBPCManager::sharedInstanceWith(configuration(""), other), nullptr);
    // The condition never holds, so the executor runs for the whole 200 ms and a second validation
    // has time to show itself.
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
    // Set before the start, because the start itself brings on the validation.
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
    // Unlike the refusal, which is reported as 5003 and ends the run, this failure lets the run go
    // on to the stored document.
    validator->answerWithError(zephcore::ApiException{5002, "no address answered"});
    manager = ZephBPCManager::sharedInstanceWith(configuration(), environment());
    ASSERT_TRUE(awaitRun());
    EXPECT_EQ(events.back().source, "S3AmazonApi");
    EXPECT_EQ(events.back().error, nullptr);
    EXPECT_EQ(service.requests("GET", "/bpc/velmora-dev/inventory/shared/mac/v3/app.json").size(),
              1u);
}

// With its base address set, the library asks nothing of the build's hosts, even while the set
// address's service is down and the stored API-URL document names the build's hosts (as an
// earlier run may have left it): a proxy that records every request sees none in a minute.
TEST_F(StartupTest, ASetBaseAddressWhoseServiceIsDownLeavesTheBuildsHostsAlone) {
    namespace config = zephbpc::BPCNetworkConfig;
    zephbpc::DatabaseHelper::configure({dir.path(), nullptr, nullptr});
    zephbpc::ApiUrlsRepository stored;
    stored.saveApiUrls(zephbpc::ApiUrlsModel().toJson());
    stored.saveActiveUrl(config::primaryApiBaseUrl);
    // The addresses are stored and the helper reset before the manager starts, so the manager
    // meets them as stored data.
    zephbpc::DatabaseHelper::resetForTesting();

    devservice::RawHttpCapture proxy(
        "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Loopback addresses bypass the proxy, so attempts at the closed port are not recorded and
    // whatever the proxy sees was meant for another host.
    const testsupport::ProxyVariables routing(proxy.url(""), "127.0.0.1,localhost");
    zephcore::TokenValidator::install(nullptr); // the real validation, over HTTP
    const std::string down =
        "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort());
    auto set = configuration();
    set->baseUrl = down + "/api/";
    auto setEnvironment = environment();
    // The API and the object storage have separate base addresses; both must be set for the run to
    // stay on the closed port.
    setEnvironment.objectStorageBaseUrl = down + "/bpc";
    manager = ZephBPCManager::sharedInstanceWith(set, setEnvironment);
    ASSERT_NE(manager, nullptr);
    // Each round waits up to 50 ms for real network answers, then moves the executor's clock on by
    // a second: a minute of timers in about three seconds.
    for (int second = 0; second < 60; ++second) {
        main->runUntil([] { return false; }, 50ms);
        main->advance(1s);
    }
    // An empty proxy record means something only if a run really took place.
    EXPECT_GE(count(RunEvent::Kind::runFinished), 1u);
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{});

    // The proxy is the one this process's requests go through.
    platform::HttpClient client;
    platform::HttpRequest check;
    // Names under .invalid never resolve, so only a proxy can take this request.
    check.url = "http://proxy-check.invalid/";
    std::optional<platform::HttpResult> checked;
    client.send(check, main, [&](platform::HttpResult result) { checked = std::move(result); });
    ASSERT_TRUE(main->runUntil([&] { return checked.has_value(); }, 20s));
    const auto requests = proxy.requests(1);
    ASSERT_EQ(requests.size(), 1u);
    // A client writes the full address in the request line only when it talks to a proxy; a direct
    // request would carry just the path.
    EXPECT_TRUE(requests[0].starts_with("GET http://proxy-check.invalid/ HTTP/1.1\r\n"))
        << requests[0];
}

} // namespace
