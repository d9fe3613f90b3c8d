/*
 * Tests how the API-URL document is downloaded, checked, stored and handed on to the access-token
 * manager, against a local test HTTP service and the record store. Tests seed either the served
 * document or the stored record first, then call fetchApiUrls for the document itself or
 * getApiUrls for a plain yes or no. Answers that need a download arrive while the executor is run,
 * so the helpers run it until one is there. Services built in one test share a repository, so what
 * one of them stores is what the next one starts from.
 */
#include "ZephBPC/network/ApiUrlsService.h"
#include "NetworkTestSupport.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

using namespace networktest;
using platform::json::Json;
using namespace zephbpc;

namespace {

class ApiUrlsServiceTest : public NetworkTest {
protected:
    // Without an argument the reseller source is empty, which is a different case from a source
    // that returns an empty string: the first leaves the reseller segment out of the download
    // path, the second leaves an empty segment in it.
    std::shared_ptr<ApiUrlsService> makeService(ApiUrlsService::ResellerUidSource reseller = {}) {
        return std::make_shared<ApiUrlsService>(std::make_shared<ApiUrlsNetwork>(context),
                                                repository, std::move(reseller));
    }

    Answer<ApiUrlsModel> fetch(ApiUrlsService& apiUrls) {
        return await<ApiUrlsModel>([&](auto completion) {
            // completion is captured by value because the outer lambda, whose parameter it is, has
            // returned by the time a download answers.
            apiUrls.fetchApiUrls([completion](std::shared_ptr<ApiUrlsModel> document,
                                              std::shared_ptr<ZephException> error) {
                completion(std::move(document), std::move(error));
            });
        });
    }

    // Runs the executor until the callback has been called. If 20 seconds pass without an answer
    // the test fails and the result counts as false.
    bool getApiUrls(ApiUrlsService& apiUrls) {
        std::optional<bool> answer;
        apiUrls.getApiUrls([&](bool ok) {
            EXPECT_FALSE(answer.has_value()) << "answered twice";
            answer = ok;
        });
        EXPECT_TRUE(executor->runUntil([&] { return answer.has_value(); }, 20s));
        return answer.value_or(false);
    }

    // Wraps the document in the reply envelope, as the download expects it. The default path is
    // the one requested when there is no reseller source.
    void putDocument(const Json& document,
                     const std::string& path = "/bpc/config/api_urls_v3.json") {
        service.objects().put(path, platform::json::dump(inventorygen::envelope(document)));
    }

    std::string storedJson(const std::string& base) {
        return platform::json::dump(inventorygen::apiUrlsDocument(base, base + "2/", 60.0));
    }

    // The stored API-URL record, or nothing.
    std::shared_ptr<Extras> stored() {
        const auto records = DatabaseHelper::get<Extras>();
        return records.empty() ? nullptr : records.front();
    }
    // Clears the store first, so the record put here is the one stored() finds. Both database
    // calls return something that tests true on failure. A failing ASSERT leaves this helper but
    // not the calling test.
    void store(std::optional<std::string> apiUrlJson, std::optional<std::string> activeUrl) {
        ASSERT_FALSE(DatabaseHelper::deleteAll());
        auto extras = std::make_shared<Extras>();
        extras->id = 1;
        extras->apiUrlJson = std::move(apiUrlJson);
        extras->activeUrl = std::move(activeUrl);
        ASSERT_FALSE(DatabaseHelper::addDataModelToDB(extras));
    }

    std::shared_ptr<ApiUrlsRepository> repository = std::make_shared<ApiUrlsRepository>();
};

TEST_F(ApiUrlsServiceTest, DownloadPathNamesTheReseller) {
    // The source's answer becomes one path segment between "/bpc/" and "config/". It is
    // percent-encoded, so "x/y" becomes "x%2Fy" and cannot add a segment of its own.
    const std::pair<ApiUrlsService::ResellerUidSource, std::string> cases[] = {
        {[] { return std::string("abc"); }, "/bpc/abc/config/api_urls_v3.json"},
        {[] { return std::string(); }, "/bpc//config/api_urls_v3.json"},
        {{}, "/bpc/config/api_urls_v3.json"},
        {[] { return std::string("x/y"); }, "/bpc/x%2Fy/config/api_urls_v3.json"},
    };
    for (const auto& [reseller, path] : cases) {
        // The request list carries over between cases; without this the count of one below would
        // hold for the first case alone.
        service.clearRequests();
        auto apiUrls = makeService(reseller);
        const auto answer = fetch(*apiUrls);
        EXPECT_TRUE(answer.result) << path;
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].path, path);
    }
}

// Two different failures give the same outer error: a 404 status, and a well-formed reply whose
// header carries response_code 3. The cause survives in the inner error, as 1006 for the status
// and as 3 for the refused reply.
TEST_F(ApiUrlsServiceTest, FailedDownloadsBecome7303) {
    auto apiUrls = makeService([] { return std::string("missing"); });
    service.setFault("GET", "/bpc/missing/config/api_urls_v3.json", {.status = 404});
    const auto missing = fetch(*apiUrls);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->errorCode, 7303);
    EXPECT_EQ(missing.error->errorDomain, "ApiException");
    EXPECT_EQ(missing.error->errorMessage, "Getting API Url failed");
    EXPECT_EQ(innerOf(*missing.error)->code, 1006);

    putDocument({{"base_url", "https://a/"}}, "/bpc/refused/config/api_urls_v3.json");
    service.objects().put("/bpc/refused/config/api_urls_v3.json",
                          R"({"header": {"response_code": 3, "message": "no"}, "body": {}})");
    const auto refused = fetch(*makeService([] { return std::string("refused"); }));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->errorCode, 7303);
    EXPECT_EQ(innerOf(*refused.error)->code, 3);
}

TEST_F(ApiUrlsServiceTest, DocumentsThatWouldSendTheTokenInTheClearAreRejected) {
    // The main base is https and just the secondary is http, which shows that one plain http
    // address is enough to refuse the whole document.
    putDocument(
        {{"base_url", "https://api.example/"}, {"secondary_base_url", "http://api.example/"}});
    auto apiUrls = makeService();
    const auto answer = fetch(*apiUrls);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(innerOf(*answer.error)->code, 1001);
    EXPECT_FALSE(getApiUrls(*apiUrls));
    // A refused document must leave no trace: the model in memory keeps its default addresses and
    // no record is written.
    EXPECT_EQ(apiUrls->apiUrlModel()->base_url, ApiUrlsModel().base_url);
    EXPECT_FALSE(stored());

    // A stored copy of such a document counts as none.
    store(R"({"base_url": "http://api.example/"})", "x");
    // The record above has both its JSON and an active address, so the http base is what
    // disqualifies it. The manager then falls back to the default base_url.
    auto manager = std::make_shared<AccessTokenManager>(
        std::make_shared<zephcore::ZephConfiguration>(), apiUrls);
    EXPECT_EQ(manager->apiUrl()->base_url, ApiUrlsModel().base_url);
}

TEST_F(ApiUrlsServiceTest, FirstLoadDownloadsAndStores) {
    auto apiUrls = makeService();
    defaults.set("activeUrl", std::string("https://last/"));
    EXPECT_TRUE(getApiUrls(*apiUrls));
    EXPECT_EQ(apiUrls->apiUrlModel()->base_url, service.url("/api/"));
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->activeUrl, "https://last/");
    EXPECT_EQ(
        ApiUrlsModel::fromJson(platform::json::parse(*stored()->apiUrlJson))->secondary_base_url,
        service.url("/api-secondary/"));
    EXPECT_EQ(apiUrls->activeBaseUrl(), "https://last/");

    // A failed first load leaves the document as it was.
    ASSERT_FALSE(DatabaseHelper::deleteAll());
    // The store had to be emptied first: this service shares the repository, and the copy saved
    // above would have answered true without waiting for the failing download.
    auto failing = makeService([] { return std::string("none"); });
    service.setFault("GET", "/bpc/none/config/api_urls_v3.json", {.status = 500});
    EXPECT_FALSE(getApiUrls(*failing));
    EXPECT_EQ(failing->apiUrlModel()->base_url, ApiUrlsModel().base_url);
}

TEST_F(ApiUrlsServiceTest, StoredCopyServesAtOnceAndADownloadReplacesIt) {
    store(storedJson("https://stored/"), "https://stored/");
    auto apiUrls = makeService();
    std::optional<bool> answer;
    // The executor is not run between this call and the check of answer, so the callback has to be
    // called inside getApiUrls itself.
    apiUrls->getApiUrls([&](bool ok) { answer = ok; });
    // Answered from the stored copy before any download.
    EXPECT_EQ(answer, true);
    EXPECT_EQ(apiUrls->apiUrlModel()->base_url, "https://stored/");
    // The service sees the request before the reply has been handled, so the new document needs a
    // second wait of its own.
    ASSERT_TRUE(executor->runUntil([&] { return service.requests().size() == 1; }, 20s));
    ASSERT_TRUE(executor->runUntil(
        [&] { return apiUrls->apiUrlModel()->base_url == service.url("/api/"); }, 20s));

    // A failing refresh changes nothing.
    store(storedJson("https://stored/"), "https://stored/");
    service.setFault("GET", "/bpc/config/api_urls_v3.json", {.status = 500});
    auto second = makeService();
    EXPECT_TRUE(getApiUrls(*second));
    // The count is two because the request from the first half is still in the list.
    ASSERT_TRUE(executor->runUntil([&] { return service.requests().size() == 2; }, 20s));
    // A failed refresh gives no signal to wait for. The pause lets the reply arrive, and
    // runUntilIdle then handles whatever it queued before the address is checked.
    std::this_thread::sleep_for(50ms);
    executor->runUntilIdle();
    EXPECT_EQ(second->apiUrlModel()->base_url, "https://stored/");
}

TEST_F(ApiUrlsServiceTest, StoredCopyWithoutActiveAddressIsIgnored) {
    // Each record is unusable in one way: no active address, no document, or a document that does
    // not parse.
    const std::pair<std::optional<std::string>, std::optional<std::string>> records[] = {
        {storedJson("https://stored/"), std::nullopt},
        {std::nullopt, "https://stored/"},
        {"{not json", "https://stored/"},
    };
    for (const auto& [json, active] : records) {
        store(json, active);
        // The fault lasts for one request. The first service answers false, which a usable stored
        // copy would have prevented; the second gets past the fault and downloads normally.
        service.setFault("GET", "/bpc/config/api_urls_v3.json", {.status = 500, .times = 1});
        EXPECT_FALSE(getApiUrls(*makeService()));
        EXPECT_TRUE(getApiUrls(*makeService()));
    }
}

TEST_F(ApiUrlsServiceTest, DownloadsInFlightAreShared) {
    auto apiUrls = makeService();
    // The delay keeps the first download open while the other two calls are made, so they have
    // something to join.
    service.setFault("GET", "/bpc/config/api_urls_v3.json", {.delay = 200ms});
    int answers = 0;
    for (int i = 0; i < 3; ++i)
        apiUrls->fetchApiUrls(
            [&](std::shared_ptr<ApiUrlsModel> document, std::shared_ptr<ZephException>) {
                EXPECT_TRUE(document);
                ++answers;
            });
    ASSERT_TRUE(executor->runUntil([&] { return answers == 3; }, 20s));
    EXPECT_EQ(service.requests().size(), 1u);
}

// A download whose answer never comes, as when the library's queue closes with it in flight.
class UnansweredDownload : public ApiUrlNetworkProtocol {
public:
    // Keeps the completion without calling it, so the test decides how long the download stays in
    // flight.
    void downloadApiUrls(std::vector<std::string>, ApiUrlsCompletion completion) override {
        pending = std::move(completion);
    }
    ApiUrlsCompletion pending;
};

TEST_F(ApiUrlsServiceTest, ADownloadThatIsNeverAnsweredKeepsNothingAlive) {
    auto network = std::make_shared<UnansweredDownload>();
    auto apiUrls = std::make_shared<ApiUrlsService>(network, repository);
    const std::weak_ptr<ApiUrlsService> weak = apiUrls;
    // Nothing is stored, so this call has to start a download, which leaves its completion in
    // network->pending.
    apiUrls->getApiUrls([](bool) {});
    ASSERT_TRUE(network->pending);
    apiUrls.reset();
    EXPECT_FALSE(weak.expired()) << "the download in flight holds the service";
    // With the test's own pointer gone, the held completion is what keeps the service alive.
    // Destroying it uncalled must free the service, so no other lasting reference to it may be
    // left behind.
    network->pending = nullptr;
    EXPECT_TRUE(weak.expired());
}

TEST_F(ApiUrlsServiceTest, TokenManagerTakesItsAddresses) {
    auto apiUrls = makeService();
    auto plain = std::make_shared<zephcore::ZephConfiguration>();
    // First start: nothing stored.
    auto first = std::make_shared<AccessTokenManager>(plain, apiUrls);
    // The default document supplies base addresses, but none of them counts as active until one
    // has been recorded or configured.
    EXPECT_FALSE(first->activeBaseUrl());
    EXPECT_EQ(first->apiUrl()->base_url, ApiUrlsModel().base_url);
    EXPECT_EQ(first->apiUrl()->secondary_base_url, ApiUrlsModel().secondary_base_url);
    EXPECT_EQ(first->apiUrl()->auth_accessToken, "auth/v1/accessToken");
    EXPECT_EQ(first->zephConfiguration(), plain);
    EXPECT_FALSE(first->accessToken());

    // A stored document with an active address gives its addresses.
    store(storedJson("https://stored/"), "https://active/");
    auto stored = std::make_shared<AccessTokenManager>(plain, apiUrls);
    // The active address and the document's base_url are separate values in the record, and the
    // manager reports both unchanged.
    EXPECT_EQ(stored->activeBaseUrl(), "https://active/");
    EXPECT_EQ(stored->apiUrl()->base_url, "https://stored/");
    EXPECT_EQ(stored->apiUrl()->secondary_base_url, "https://stored/2/");

    // A configured base address wins over the stored one.
    auto configured = std::make_shared<zephcore::ZephConfiguration>();
    configured->baseUrl = "https://configured/";
    EXPECT_EQ(AccessTokenManager(configured, apiUrls).activeBaseUrl(), "https://configured/");

    // Without the service there are no addresses.
    AccessTokenManager alone(plain, nullptr);
    EXPECT_FALSE(alone.activeBaseUrl());
    EXPECT_FALSE(alone.apiUrl()->base_url);
    EXPECT_FALSE(alone.apiUrl()->auth_accessToken);
}

TEST(AccessTokenManagerTest, TokenResults) {
    struct Result {
        std::shared_ptr<zephcore::AccessTokenModel> token;
        std::shared_ptr<ZephException> error;
    };
    const auto map = [](std::shared_ptr<zephcore::AccessTokenModel> token,
                        std::optional<zephcore::ApiException> error) {
        Result result;
        // mapApiException wraps a completion that takes a ZephException in one that takes an
        // ApiException. The wrapper must answer before it returns, because result is returned
        // straight afterwards.
        AccessTokenManager::mapApiException([&](auto t, auto e) {
            result = {std::move(t), std::move(e)};
        })(token, error);
        return result;
    };

    auto token = std::make_shared<zephcore::AccessTokenModel>();
    // When a token and an error arrive together the token wins and the error is dropped.
    const auto passed = map(token, zephcore::ApiException{5003, "ignored"});
    EXPECT_EQ(passed.token, token);
    EXPECT_FALSE(passed.error);

    // Code 5003 appears in both the outer and the inner error; the message "m" is checked on the
    // inner one.
    const auto refused = map(nullptr, zephcore::ApiException{5003, "m"});
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->errorCode, 5003);
    EXPECT_EQ(refused.error->errorDomain, "ZephException");
    const auto& inner = std::get<std::shared_ptr<BaseException>>(refused.error->innerException);
    EXPECT_EQ(inner->errorCode, 5003);
    EXPECT_EQ(inner->errorMessage, "m");
    EXPECT_EQ(inner->errorDomain, "ZephException");

    // With neither token nor error the caller still gets an error, with code 0, so it does not
    // have to handle two nulls.
    const auto nothing = map(nullptr, std::nullopt);
    ASSERT_TRUE(nothing.error);
    EXPECT_EQ(nothing.error->errorCode, 0);
    EXPECT_FALSE(nothing.error->errorMessage);
    EXPECT_EQ(std::get<std::shared_ptr<BaseException>>(nothing.error->innerException)->errorMessage,
              "");
}

} // namespace
