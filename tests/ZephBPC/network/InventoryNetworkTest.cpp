/*
 * Runs InventoryNetwork against the local development service: the inventory from the API with an
 * access token, the same kind of document from object storage, and a header check of the stored
 * one. Most tests call install() first, which loads the API URLs and gives the context the URL
 * service and token manager that API requests draw on. The small helpers then make one call each
 * and wait for its answer, which holds a result or an error. Tests that care about exact bytes
 * point the configured base at a raw capture instead.
 */
#include "ZephBPC/network/InventoryNetwork.h"
#include "NetworkTestSupport.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "devservice/RawHttpCapture.h"
#include "devservice/routes/RouteModules.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <map>

using namespace networktest;
using platform::json::Json;
using namespace zephbpc;

namespace {

// The API base ends in /api/, and the request adds bpc/v3/reseller/inventory before the parts, so
// {shared, mac} arrives at this path.
const std::string inventoryPath = "/api/bpc/v3/reseller/inventory/shared/mac";
// Storage requests put their parts straight after the context's base, so this has to match /bpc
// followed by storedParts, joined with slashes.
const std::string storedPath = "/bpc/r1/inventory/shared/mac/v3/app.json";
const std::vector<std::string> apiParts = {"shared", "mac"};
const std::vector<std::string> storedParts = {"r1", "inventory", "shared", "mac", "v3", "app.json"};

class InventoryNetworkTest : public NetworkTest {
protected:
    // Lets a derived fixture choose the service's data, which has to be settled before the base
    // class starts up.
    explicit InventoryNetworkTest(devservice::DevService::Options options = {})
        : NetworkTest(std::move(options)) {}

    // The container's API-URL service with devservice's document, and a token manager.
    void install(std::optional<std::string> configuredBase = std::nullopt) {
        apiUrls =
            std::make_shared<ApiUrlsService>(std::make_shared<ApiUrlsNetwork>(context), nullptr);
        // Optional, so that the wait below can tell no answer yet from an answer of false.
        std::optional<bool> loaded;
        apiUrls->getApiUrls([&](bool ok) { loaded = ok; });
        ASSERT_TRUE(executor->runUntil([&] { return loaded.has_value(); }, 20s));
        context->setApiUrlsService(apiUrls);
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        // A configured base takes the place of the one in the loaded document, which is how a test
        // sends API requests to a capture.
        configuration->baseUrl = std::move(configuredBase);
        manager = std::make_shared<AccessTokenManager>(configuration, apiUrls);
        context->setAccessTokenManager(manager);
        // Forgets the requests made while loading, so that tests can count only their own.
        service.clearRequests();
    }

    Answer<InventoryModel> getInventory(std::vector<std::string> parts, std::string token) {
        return await<InventoryModel>([&](auto completion) {
            network->getInventory(std::move(parts), std::move(token), std::move(completion));
        });
    }
    Answer<InventoryModel> getStored(std::vector<std::string> parts) {
        return await<InventoryModel>([&](auto completion) {
            network->getInventoryFromStorage(std::move(parts), std::move(completion));
        });
    }
    Answer<HeaderInformation> getHeaders(std::vector<std::string> parts) {
        return await<HeaderInformation>([&](auto completion) {
            network->getInventoryHeaders(std::move(parts), std::move(completion));
        });
    }

    // Built on the context the base class has already made. install() adds to that same object, so
    // this network sees the services set later.
    std::shared_ptr<InventoryNetwork> network = std::make_shared<InventoryNetwork>(context);
    std::shared_ptr<ApiUrlsService> apiUrls;
    std::shared_ptr<AccessTokenManager> manager;
};

struct EnvelopeCase {
    const char* name;
    const char* reply;
    // Expected answer from the inventory API and from object storage: 0 for the body,
    // otherwise the error code.
    std::int64_t fromApi;
    // Differs from fromApi where the two sources accept different response codes.
    std::int64_t fromStorage;
    const char* message = nullptr; // the error's message, where the server gave one
};

// The API accepts response codes 1 and 10011, storage only 1. Any other code becomes the error's
// code, but only together with a message; a header with just one of the two gives 1009. A missing
// and a null header count the same.
const EnvelopeCase envelopeCases[] = {
    {"success", R"({"header": {"response_code": 1, "message": "OK"}, "body": {}})", 0, 0},
    {"accepted by the API only",
     R"({"header": {"response_code": 10011, "message": "partial"}, "body": {}})", 0, 10011,
     "partial"},
    {"server code and message", R"({"header": {"response_code": 2, "message": "m"}, "body": {}})",
     2, 2, "m"},
    {"no header", R"({"body": {}})", 1011, 1011},
    {"null header", R"({"header": null, "body": {}})", 1011, 1011},
    {"no body", R"({"header": {"response_code": 1, "message": "OK"}})", 1012, 1012},
    {"code without a message", R"({"header": {"response_code": 2}, "body": {}})", 1009, 1009},
    {"message without a code", R"({"header": {"message": "m"}, "body": {}})", 1009, 1009},
    {"not an envelope", R"([1, 2])", 1001, 1001},
};

class EnvelopeCheckTest : public InventoryNetworkTest,
                          public testing::WithParamInterface<EnvelopeCase> {};

// One reply is served from both places, so that only the rules of the two calls can make their
// answers differ.
TEST_P(EnvelopeCheckTest, AnswersOnceWithTheBodyOrAnError) {
    const auto& c = GetParam();
    install();
    // This fixed route answers whatever token is sent, so the plain "token" below will do.
    service.addRoute({.method = "GET", .path = inventoryPath, .body = c.reply});
    service.objects().put(storedPath, c.reply);

    const auto check = [&](const Answer<InventoryModel>& answer, std::int64_t expected) {
        // Zero stands for success and ends the check here, since there is no error to look at.
        if (!expected) {
            EXPECT_FALSE(answer.error) << answer.error->errorCode;
            EXPECT_TRUE(answer.result);
            return;
        }
        EXPECT_FALSE(answer.result);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, expected);
        EXPECT_EQ(answer.error->errorDomain, "ZephException");
        // The server's message, or the code table's.
        const std::map<std::int64_t, std::string> table = {{1001, "Json parsing error"},
                                                           {1009, "API General Error"},
                                                           {1011, "Header object is missing"},
                                                           {1012, "Response object is missing"}};
        // The table is read only when the row has no message. Its at() throws for an unknown code,
        // so a new row without a message may need a new entry.
        EXPECT_EQ(answer.error->errorMessage,
                  c.message ? std::optional<std::string>(c.message) : table.at(expected));
        // These errors come from reading the envelope, not from a failure underneath, so they
        // carry no inner error. For 1001 nothing is claimed either way.
        if (expected != 1001) {
            EXPECT_FALSE(innerOf(*answer.error));
        }
    };
    SCOPED_TRACE(c.name);
    check(getInventory(apiParts, "token"), c.fromApi);
    check(getStored(storedParts), c.fromStorage);
}

// Test names may hold only letters, digits and underscores, so "no header" becomes no_header. Row
// names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Cases, EnvelopeCheckTest, testing::ValuesIn(envelopeCases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(InventoryNetworkTest, SendsTheAccessTokenByteForByte) {
    devservice::RawHttpCapture capture(
        "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}");
    install(capture.url("/"));
    // Holds characters that URL or form encoding would change, among them + / = and a space, so
    // any encoding of the token shows in the comparison.
    const std::string token = "eyJ0eXAi.OiJKV1Qi+/=_-~ x";
    const auto answer = getInventory({"shared", "mac", "1700000000"}, token);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->errorCode, 1011); // "{}" has no header
    const auto raw = capture.requests(1);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(withoutAcceptEncoding(raw[0]).first,
              "GET /bpc/v3/reseller/inventory/shared/mac/1700000000 HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(capture.port()) + "\r\nX-AccessToken: " + token + "\r\n\r\n");
}

// The request is refused before it is sent. The outer error names the failed call, 1003 for either
// way of getting the inventory and 1006 for the header check, and the inner 4002 says that the URL
// was the cause.
TEST_F(InventoryNetworkTest, RefusesTokensAndPathsThatWouldChangeTheRequest) {
    install();
    const auto injected = getInventory(apiParts, "token\r\nX-Admin: 1");
    ASSERT_TRUE(injected.error);
    EXPECT_EQ(injected.error->errorCode, 1003);
    for (const auto& parts :
         {std::vector<std::string>{"shared", ".."}, std::vector<std::string>{"."}}) {
        const auto answer = getInventory(parts, "token");
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, 1003);
        EXPECT_EQ(innerOf(*answer.error)->code, 4002);
        EXPECT_EQ(getStored(parts).error->errorCode, 1003);
        EXPECT_EQ(getHeaders(parts).error->errorCode, 1006);
    }
    // Holds only because install() cleared the requests it made itself.
    EXPECT_TRUE(service.requests().empty());

    // An identifier from outside stays one path segment.
    getStored({"a/../b?c", "inventory"});
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, "/bpc/a%2F..%2Fb%3Fc/inventory");
}

// With no API URL service the parts follow the configured base directly. The same kind of base
// with the service installed gets bpc/v3/reseller/inventory in between, as the token test shows.
TEST_F(InventoryNetworkTest, EndpointWithoutApiUrlService) {
    devservice::RawHttpCapture capture;
    auto configuration = std::make_shared<zephcore::ZephConfiguration>();
    configuration->baseUrl = capture.url("/");
    manager = std::make_shared<AccessTokenManager>(configuration, nullptr);
    context->setAccessTokenManager(manager);
    getInventory(apiParts, "t");
    const auto raw = capture.requests(1);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_TRUE(raw[0].starts_with("GET /shared/mac HTTP/1.1\r\n")) << raw[0];
}

// One network object serves both sources and remembers which it used last, so the API call has to
// undo what the storage call set.
TEST_F(InventoryNetworkTest, ApiRequestAfterAStoredOne) {
    install();
    service.objects().put(storedPath, platform::json::dump(inventorygen::envelope(Json::object())));
    EXPECT_FALSE(getStored(storedParts).error);
    EXPECT_TRUE(network->isAmazonS3call());
    // No route is added here, so the service's own inventory route answers, and it gets a token
    // the service issued for that scope.
    const auto token = service.tokens().issue(devservice::inventoryTokenScope);
    const auto answer = getInventory(apiParts, token);
    EXPECT_FALSE(answer.error);
    EXPECT_FALSE(network->isAmazonS3call());
    EXPECT_EQ(service.requests().back().path, inventoryPath);
    EXPECT_EQ(defaults.stringForKey("activeUrl"), service.url("/api/"));
}

TEST_F(InventoryNetworkTest, HeaderCheckOfTheStoredDocument) {
    install();
    const auto headers = getHeaders(storedParts);
    ASSERT_FALSE(headers.error);
    // HTTP dates have no fractions of a second, so the service's time is cut to whole seconds
    // before comparing.
    EXPECT_EQ(headers.result->lastModified,
              std::chrono::floor<std::chrono::seconds>(service.inventory().lastModified()));
    EXPECT_EQ(service.requests().back().method, "HEAD");

    // Nothing is expected to listen on port 1, so the connection fails. The caller sees 1006 in
    // NetworkException, with the transport's failure kept as the inner error.
    auto unreachable = std::make_shared<InventoryNetwork>(makeContext("http://127.0.0.1:1/bpc"));
    const auto failed = await<HeaderInformation>([&](auto completion) {
        unreachable->getInventoryHeaders(storedParts, std::move(completion));
    });
    EXPECT_FALSE(failed.result);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->errorCode, 1006);
    EXPECT_EQ(failed.error->errorDomain, "NetworkException");
    EXPECT_EQ(innerOf(*failed.error)->code, 1003);
}

class LargeInventoryTest : public InventoryNetworkTest {
protected:
    LargeInventoryTest() : InventoryNetworkTest({.inventory = {.size = inventorygen::Size::L}}) {}
};

// Sends the largest document used here through download, envelope check and decoding, then samples
// it from the top lists down to nested ones.
TEST_F(LargeInventoryTest, WholeDocumentDownloadsAndDecodes) {
    install();
    const auto token = service.tokens().issue(devservice::inventoryTokenScope);
    const auto answer = getInventory(apiParts, token);
    ASSERT_FALSE(answer.error) << answer.error->errorCode;
    ASSERT_TRUE(answer.result);
    const auto& inventory = *answer.result;
    const auto counts = inventorygen::countsFor(inventorygen::Size::L);
    // Sizes come from the generator's own counts, so they follow when size L changes. The cast
    // avoids comparing signed with unsigned.
    EXPECT_EQ(inventory.countries->size(), std::size_t(counts.countries));
    EXPECT_EQ(inventory.cities->size(), std::size_t(counts.cities));
    EXPECT_EQ(inventory.data_centers->size(), std::size_t(counts.dataCenters));
    EXPECT_EQ(inventory.reseller->reselleUId, "velmora-dev");
    EXPECT_EQ(inventory.extras->time_stamp, 1700000000);
    EXPECT_EQ(inventory.countries->front()->country, "US");
    EXPECT_EQ(inventory.countries->front()->data_centers->size(), 8u * 4u);
    // Follows the first entry through four nested lists, which shows that decoding reaches the
    // inner levels too.
    EXPECT_EQ(inventory.groups->front()->packages->front()->purposes->front()->countries->size(),
              5u);
    EXPECT_EQ(service.requests("GET", inventoryPath).front().header("X-AccessToken"), token);
}

} // namespace
