/*
 * Tests how BPCBaseNetwork carries out a request: which base address it tries first, when it moves
 * to another, which one it records, and how replies become results or errors. The fixture serves
 * the same reply under two bases and puts an API-URL service and then an access-token manager into
 * the context. The table-driven test compares the paths the test service saw, and the base
 * recorded afterwards, with what each address situation should give. Tests that set isAmazonS3call
 * pass full URLs instead, which keeps base selection out of them.
 */
#include "ZephBPC/network/BPCBaseNetwork.h"
#include "NetworkTestSupport.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/models/Extras.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <locale.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

using namespace networktest;
using platform::json::Json;
using namespace zephbpc;

namespace {

using Envelope = BPCApiEnvelope<InventoryModel>;

// A reply that decodes as Envelope: a header and a body with an empty country list. Tests use it
// wherever the content does not matter.
const std::string okReply =
    platform::json::dump(inventorygen::envelope(Json{{"countries", Json::array()}}));

// A loopback port on which nothing listens.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero initialisation leaves the port at 0, which makes bind pick a free one. getsockname then
    // reads the chosen port back, and closing the socket leaves it without a listener.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is held in network byte order and has to be converted before it is put into a URL
    // as a number.
    return ntohs(address.sin_port);
}

class RequestObjectTest : public NetworkTest {
protected:
    // Both bases answer "ping" unless a test sets a fault. No route is added for "/old/ping",
    // which is what makes the stale base fail.
    RequestObjectTest() {
        for (const char* path : {"/api/ping", "/api-secondary/ping"})
            service.addRoute({.method = "GET", .path = path, .body = okReply});
    }

    // Base addresses by short name.
    std::string base(const std::string& name) {
        if (name == "api")
            return service.url("/api/");
        if (name == "secondary")
            return service.url("/api-secondary/");
        if (name == "stale")
            return service.url("/old/");
        // Each call picks a port anew, so two calls may give different addresses. A test that
        // needs the same one twice has to keep the string.
        if (name == "closed")
            return "http://127.0.0.1:" + std::to_string(closedPort()) + "/";
        // Any other name is taken to be an address already and comes back unchanged.
        return name;
    }

    // The container's API-URL service, holding the document devservice serves (or `document`).
    void installApiUrls(const std::optional<Json>& document = std::nullopt) {
        // The replacement has to be in place before getApiUrls runs below, since that call
        // downloads the document.
        if (document)
            service.objects().put("/bpc/config/api_urls_v3.json",
                                  platform::json::dump(inventorygen::envelope(*document)));
        apiUrls = std::make_shared<ApiUrlsService>(std::make_shared<ApiUrlsNetwork>(context),
                                                   std::make_shared<ApiUrlsRepository>());
        std::optional<bool> loaded;
        apiUrls->getApiUrls([&](bool ok) { loaded = ok; });
        // The document must be loaded before the service goes into the context, or a request could
        // start with the default addresses.
        ASSERT_TRUE(executor->runUntil([&] { return loaded.has_value(); }, 20s));
        ASSERT_TRUE(*loaded);
        context->setApiUrlsService(apiUrls);
        // Loading the document was itself a request. Dropping it lets tests count their own
        // requests from zero.
        service.clearRequests();
    }

    // Call this after installApiUrls: the manager is given apiUrls as it stands, which is null
    // before that.
    void installManager(std::optional<std::string> configuredBase,
                        std::optional<std::string> activeBase) {
        auto configuration = std::make_shared<zephcore::ZephConfiguration>();
        configuration->baseUrl = std::move(configuredBase);
        manager = std::make_shared<AccessTokenManager>(configuration, apiUrls);
        // A configured base excludes an active one here, so activeBase is ignored when both are
        // given.
        if (!configuration->baseUrl)
            manager->setActiveBaseUrl(std::move(activeBase));
        context->setAccessTokenManager(manager);
    }

    Answer<Envelope> request(const std::shared_ptr<BPCBaseNetwork>& network,
                             const std::string& method, const std::string& url,
                             std::optional<BPCBaseNetwork::HeaderMap> headers = std::nullopt) {
        // Sends the request without parameters and runs the executor until its completion has been
        // called. The Envelope type argument makes the reply be decoded as an inventory document.
        return await<Envelope>([&](auto completion) {
            network->httpRequset<Envelope>(method, url, std::nullopt, headers,
                                           std::move(completion));
        });
    }

    // The base address in use, as the stored API-URL record has it.
    std::optional<std::string> storedActiveUrl() {
        // A missing record and a record without an active address both come back as nullopt, so
        // tests can treat them alike as nothing recorded.
        const auto records = DatabaseHelper::get<Extras>();
        return records.empty() ? std::nullopt : records.front()->activeUrl;
    }

    // Matches by the end of the path because the base in front is what differs between attempts.
    // The order of arrival is kept, so the result shows which base was tried first.
    std::vector<std::string> pathsRequested(const std::string& suffix) {
        std::vector<std::string> paths;
        for (const auto& r : service.requests())
            if (r.path.ends_with(suffix))
                paths.push_back(r.path);
        return paths;
    }

    // One object serves the whole test, so its flags and recorded fields carry over from request
    // to request. It is built before any service is installed, so it has to find them through the
    // context later.
    std::shared_ptr<BPCBaseNetwork> network = std::make_shared<BPCBaseNetwork>(context);
    std::shared_ptr<ApiUrlsService> apiUrls;
    std::shared_ptr<AccessTokenManager> manager;
};

// One address situation and its expected outcome. Bases are given by the short names that base()
// resolves. The defaults describe a complete set-up that succeeds, so a case states just what
// differs; an empty recorded means that nothing may be recorded.
struct AttemptCase {
    const char* name;
    bool service = true;                     // the container has an API-URL service
    bool secondary = true;                   // its document names a secondary base
    bool manager = true;                     // there is an access-token manager
    std::optional<std::string> configured{}; // base address of the configuration
    std::optional<std::string> active{};     // the manager's active base address
    std::set<std::string> failing{};         // bases answering 500
    std::vector<std::string> attempts{};     // paths requested, in order
    std::int64_t error = 0;                  // code of the answer's error; 0 for success
    std::optional<std::string> recorded{};   // base recorded as active afterwards
};

// A request starts with the active base, or with base_url if there is none. After a failure it
// goes from base_url to the secondary, or from any other base to base_url, and then stops: active
// "stale" gives "/old/ping", then "/api/ping". A configured base gets one attempt and is not
// recorded. The "closed" base is missing from attempts because a connection that cannot be opened
// does not reach the test service.
const AttemptCase attemptCases[] = {
    {.name = "no active base starts with base_url", .attempts = {"/api/ping"}, .recorded = "api"},
    {.name = "no manager starts with base_url",
     .manager = false,
     .attempts = {"/api/ping"},
     .recorded = "api"},
    {.name = "active secondary answers",
     .active = "secondary",
     .attempts = {"/api-secondary/ping"},
     .recorded = "secondary"},
    {.name = "failing active base then the secondary, which is recorded",
     .active = "api",
     .failing = {"api"},
     .attempts = {"/api/ping", "/api-secondary/ping"},
     .recorded = "secondary"},
    {.name = "failing active secondary then base_url",
     .active = "secondary",
     .failing = {"secondary"},
     .attempts = {"/api-secondary/ping", "/api/ping"},
     .recorded = "api"},
    {.name = "each base once when both fail",
     .active = "api",
     .failing = {"api", "secondary"},
     .attempts = {"/api/ping", "/api-secondary/ping"},
     .error = 1006},
    {.name = "failing secondary then failing base_url",
     .failing = {"api", "secondary"},
     .attempts = {"/api/ping", "/api-secondary/ping"},
     .error = 1006},
    {.name = "stale active base then base_url",
     .active = "stale",
     .attempts = {"/old/ping", "/api/ping"},
     .recorded = "api"},
    {.name = "unreachable active base then base_url",
     .active = "closed",
     .attempts = {"/api/ping"},
     .recorded = "api"},
    {.name = "nothing to switch to ends with the failure",
     .secondary = false,
     .active = "api",
     .failing = {"api"},
     .attempts = {"/api/ping"},
     .error = 1006},
    {.name = "configured base fails once and records nothing",
     .configured = "secondary",
     .failing = {"secondary"},
     .attempts = {"/api-secondary/ping"},
     .error = 1006},
    {.name = "configured base answers and records nothing",
     .configured = "api",
     .attempts = {"/api/ping"}},
    {.name = "no base at all fails without sending",
     .service = false,
     .manager = false,
     .error = 1003},
};

class AttemptTest : public RequestObjectTest, public testing::WithParamInterface<AttemptCase> {};

TEST_P(AttemptTest, TriesEachBaseOnceAndRecordsTheOneThatAnswered) {
    const auto& c = GetParam();
    if (c.service) {
        Json document = inventorygen::apiUrlsDocument(base("api"), base("secondary"));
        // Without this key there is no second address, so a failing base_url has nothing to fall
        // back on.
        if (!c.secondary)
            document.erase("secondary_base_url");
        installApiUrls(document);
    }
    if (c.manager)
        installManager(c.configured ? std::optional(base(*c.configured)) : std::nullopt,
                       c.active ? std::optional(base(*c.active)) : std::nullopt);
    // Names other than "api" are taken to mean the secondary, so failing may hold just these two.
    for (const auto& failing : c.failing)
        service.setFault("GET", failing == "api" ? "/api/ping" : "/api-secondary/ping",
                         {.status = 500});

    const auto answer = request(network, "GET", "ping");

    // Comparing the full list checks the order of attempts as well as their number, so a base
    // tried twice would fail here.
    EXPECT_EQ(pathsRequested("/ping"), c.attempts);
    if (c.error) {
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, c.error);
        EXPECT_EQ(answer.error->errorDomain, "ApiException");
        EXPECT_FALSE(answer.result);
    } else {
        ASSERT_FALSE(answer.error) << answer.error->errorCode;
        ASSERT_TRUE(answer.result && answer.result->body);
    }
    // Turns the short name into the address expected in the records; no name becomes nullopt,
    // which the next two checks read as nothing recorded.
    const auto recorded = c.recorded ? std::optional(base(*c.recorded)) : std::nullopt;
    // The base that answered is kept in two places, the defaults and the database record, and they
    // must agree. Setting the manager's active base beforehand does not write either one, as the
    // failing cases with active "api" show.
    EXPECT_EQ(defaults.stringForKey("activeUrl"), recorded);
    EXPECT_EQ(storedActiveUrl(), recorded);
    // The manager must have switched too, or its next request would start again with the base that
    // failed.
    if (manager && recorded) {
        EXPECT_EQ(manager->activeBaseUrl(), recorded);
    }
    // A configured base stays in force whatever the outcome of the request.
    if (manager && c.configured) {
        EXPECT_EQ(manager->activeBaseUrl(), base(*c.configured));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AttemptTest, testing::ValuesIn(attemptCases), [](const auto& info) {
    std::string name = info.param.name;
    // Test names may hold only letters, digits and underscores, so "active secondary answers"
    // becomes "active_secondary_answers". Case names must stay distinct after this replacement.
    for (auto& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

TEST_F(RequestObjectTest, UnreachableBasesEndWithTheTransportFailure) {
    const std::string closed = base("closed");
    // Both addresses refuse the connection, so the request runs out of bases without a reply.
    installApiUrls(inventorygen::apiUrlsDocument(closed, base("closed")));
    const auto answer = request(network, "GET", "ping");
    ASSERT_TRUE(answer.error);
    // A transport failure gives 1003, whereas a reply with an unwanted status gives 1006. The
    // inner error keeps the transport's own code.
    EXPECT_EQ(answer.error->errorCode, 1003);
    EXPECT_EQ(answer.error->errorDomain, "ApiException");
    const auto inner = innerOf(*answer.error);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->code, platform::HttpError::CannotConnectToHost);
    EXPECT_FALSE(defaults.stringForKey("activeUrl"));
}

TEST_F(RequestObjectTest, StatusesOtherThan200AreRefused) {
    // With this flag the full URL is used as given and there is no second attempt, so each status
    // is seen once.
    network->setIsAmazonS3call(true);
    // Success means exactly 200: 201 and 204 are refused in the same way as 500.
    for (int status : {200, 201, 204, 500}) {
        SCOPED_TRACE(status);
        const std::string path = "/status/" + std::to_string(status);
        // (A 204 reply carries no body.)
        service.addRoute({.method = "GET",
                          .path = path,
                          .status = status,
                          .body = status == 204 ? "" : okReply});
        const auto answer = request(network, "GET", service.url(path));
        // The status is kept for refused replies too, so a caller can still tell a 204 from a 500
        // although both give error 1006.
        EXPECT_EQ(network->apiHttpResponseCode(), status);
        if (status == 200) {
            EXPECT_FALSE(answer.error);
            EXPECT_TRUE(answer.result);
            continue;
        }
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, 1006);
        EXPECT_EQ(answer.error->errorDomain, "ApiException");
        const auto inner = innerOf(*answer.error);
        ASSERT_TRUE(inner);
        // The inner error repeats code 1006 under the domain "ZephException", while the outer one
        // uses "ApiException".
        EXPECT_EQ(inner->code, 1006);
        EXPECT_EQ(inner->domain, "ZephException");
        // One attempt for a stored object, and nothing recorded.
        EXPECT_EQ(service.requests("GET", path).size(), 1u);
    }
    EXPECT_FALSE(defaults.stringForKey("activeUrl"));
}

TEST_F(RequestObjectTest, BodiesThatDoNotDecode) {
    network->setIsAmazonS3call(true);
    service.addRoute({.method = "GET", .path = "/empty", .body = ""});
    // These bytes are not valid UTF-8, so decoding fails before the braces matter. The next route
    // is valid JSON, but its header is a list where an object is expected.
    service.addRoute({.method = "GET", .path = "/binary", .body = "\xff\xfe{}"});
    service.addRoute({.method = "GET", .path = "/shape", .body = R"({"header": []})"});
    service.addRoute({.method = "GET", .path = "/error-page", .status = 500, .body = "oops"});
    service.addRoute({.method = "GET", .path = "/binary-error", .status = 500, .body = "\xff"});
    service.addRoute({.method = "GET", .path = "/good", .body = okReply});

    for (const char* path : {"/empty", "/binary", "/shape"}) {
        SCOPED_TRACE(path);
        const auto answer = request(network, "GET", service.url(path));
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, 1001);
        // Decoding failures carry the domain "ZephException", unlike refused statuses, which carry
        // "ApiException". The recorded status stays 200 because the transfer itself succeeded.
        EXPECT_EQ(answer.error->errorDomain, "ZephException");
        const auto inner = innerOf(*answer.error);
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->domain, "JSONDecoding");
        EXPECT_TRUE(network->errorParsing());
        EXPECT_EQ(network->apiHttpResponseCode(), 200);
        // The body is not kept once it has been decoded.
        EXPECT_EQ(network->apiHttpResponse(), "");
    }

    // A refused reply keeps its text (when it is UTF-8) for diagnosis.
    request(network, "GET", service.url("/error-page"));
    EXPECT_EQ(network->apiHttpResponse(), "oops");
    request(network, "GET", service.url("/binary-error"));
    EXPECT_EQ(network->apiHttpResponse(), "");

    // Status and decoding error belong to one request.
    const auto good = request(network, "GET", service.url("/good"));
    EXPECT_FALSE(good.error);
    EXPECT_FALSE(network->errorParsing());
    EXPECT_EQ(network->apiHttpResponse(), "");
}

TEST_F(RequestObjectTest, UnknownMethodAnswersWithoutSending) {
    // Gives the network a usable base, so the method is the one reason left for the request to
    // fail.
    installApiUrls();
    // Methods are compared exactly, so lower-case "get" is refused just like the unsupported
    // "PUT".
    for (const char* method : {"PUT", "get", ""}) {
        const auto answer = request(network, method, "ping");
        ASSERT_TRUE(answer.error) << method;
        EXPECT_EQ(answer.error->errorCode, 1009);
        EXPECT_EQ(answer.error->errorDomain, "ZephException");
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(RequestObjectTest, HeadRepliesBecomeHeaderRecords) {
    // HTTP dates carry whole seconds, so the time is rounded down or the comparison below could
    // not hold. Thirty hours back keeps it apart from the reply's own date.
    const auto modified = std::chrono::floor<std::chrono::seconds>(
        std::chrono::system_clock::now() - std::chrono::hours(30));
    service.objects().put("/bpc/shared/app.json", okReply, modified);
    network->setIsAmazonS3call(true);
    const std::string url = service.url("/bpc/shared/app.json");

    // The result type decides what a HEAD reply becomes: HeaderInformation is filled from the
    // headers, while another type is decoded from the body.
    const auto headers = await<HeaderInformation>([&](auto completion) {
        network->httpRequset<HeaderInformation>("HEAD", url, std::nullopt, std::nullopt,
                                                std::move(completion));
    });
    ASSERT_TRUE(headers.result);
    EXPECT_EQ(headers.result->lastModified, modified);
    EXPECT_TRUE(headers.result->date);
    EXPECT_EQ(headers.result->contentType, "application/json");
    EXPECT_FALSE(headers.result->contentLength);

    // Asked for as a document, a HEAD reply has no body to decode.
    const auto document = request(network, "HEAD", url);
    ASSERT_TRUE(document.error);
    EXPECT_EQ(document.error->errorCode, 1001);

    // httpHeadRequest takes no method or result type and must give the same record as the general
    // call above.
    const auto check = await<HeaderInformation>([&](auto completion) {
        network->httpHeadRequest(url, std::nullopt, std::nullopt, std::move(completion));
    });
    ASSERT_TRUE(check.result);
    EXPECT_EQ(check.result->lastModified, modified);

    // A missing object is an error with the usual status code 1006, not an empty header record.
    const auto missing = await<HeaderInformation>([&](auto completion) {
        network->httpHeadRequest(service.url("/bpc/none"), std::nullopt, std::nullopt,
                                 std::move(completion));
    });
    EXPECT_FALSE(missing.result);
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->errorCode, 1006);
}

TEST_F(RequestObjectTest, HeadRepliesParseWhateverTheLocale) {
    // The reply is read on this thread (the executor's); give it German month and day names.
    const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t(0));
    if (!german)
        GTEST_SKIP()
            << "no German locale on this machine (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    // uselocale changes the calling thread alone and returns the locale to put back afterwards.
    const locale_t previous = uselocale(german);
    // This date is a Sunday in October, so the header says "Sun" and "Oct", where German has "So"
    // and "Okt". A parser that followed the thread's locale would not recognise either word.
    const auto modified =
        std::chrono::sys_days(std::chrono::year(2024) / 10 / 6) + std::chrono::hours(8);
    service.objects().put("/bpc/shared/app.json", okReply, modified);
    network->setIsAmazonS3call(true);
    const auto headers = await<HeaderInformation>([&](auto completion) {
        network->httpRequset<HeaderInformation>("HEAD", service.url("/bpc/shared/app.json"),
                                                std::nullopt, std::nullopt, std::move(completion));
    });
    // Restored before the first ASSERT, since a failing one returns at once and would leave the
    // German locale to later tests. It also has to come before freelocale, because a locale in use
    // must not be freed.
    uselocale(previous);
    freelocale(german);
    ASSERT_TRUE(headers.result);
    EXPECT_EQ(headers.result->lastModified, modified);
}

TEST_F(RequestObjectTest, HeadOfAnApiRequestOnItsSecondAttempt) {
    installApiUrls();
    installManager(std::nullopt, base("api"));
    // The test relies on the GET route and this GET fault applying to a HEAD request for the same
    // path.
    service.setFault("GET", "/api/ping", {.status = 500});
    const auto answer = await<HeaderInformation>([&](auto completion) {
        network->httpRequset<HeaderInformation>("HEAD", "ping", std::nullopt, std::nullopt,
                                                std::move(completion));
    });
    // A HEAD request changes base after a failure just as a GET does, and the header record comes
    // from the second reply.
    EXPECT_EQ(pathsRequested("/ping"),
              (std::vector<std::string>{"/api/ping", "/api-secondary/ping"}));
    ASSERT_TRUE(answer.result);
    EXPECT_EQ(answer.result->contentType, "application/json");
}

TEST_F(RequestObjectTest, FieldsRecordTheRequest) {
    // Before the first request the parameters hold one empty key with an empty value, not an empty
    // object, while the header map is absent altogether.
    EXPECT_EQ(network->apiParameters(), (Json{{"", ""}}));
    EXPECT_FALSE(network->apiHttpHeader());
    EXPECT_EQ(network->apiUrl(), "");
    EXPECT_EQ(network->successCode(), 0);
    EXPECT_FALSE(network->apiRetry());
    EXPECT_FALSE(network->isAmazonS3call());

    installApiUrls();
    request(network, "GET", "ping");
    // When the caller gives no headers, the record is a map with an empty entry and a JSON content
    // type added to it.
    EXPECT_EQ(network->apiHttpHeader(),
              (BPCBaseNetwork::HeaderMap{{"", ""}, {"content-type", "application/json"}}));
    EXPECT_EQ(network->apiUrl(), base("api") + "ping");
    // An API request sets the retry flag itself; it was false before this one.
    EXPECT_TRUE(network->apiRetry());
    // The recorded content type is not sent.
    const auto sent = service.requests("GET", "/api/ping");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].headers.contains("Content-Type"));

    // The caller's "text/plain" goes out unchanged, but the record shows "application/json".
    // apiHttpHeader() therefore cannot be used to learn which content type was sent.
    request(network, "GET", "ping", BPCBaseNetwork::HeaderMap{{"content-type", "text/plain"}});
    EXPECT_EQ(network->apiHttpHeader(),
              (BPCBaseNetwork::HeaderMap{{"content-type", "application/json"}}));
    // The earlier request is still in the list, so the last entry is the one just made.
    EXPECT_EQ(service.requests("GET", "/api/ping").back().header("Content-Type"), "text/plain");
}

TEST_F(RequestObjectTest, StoredObjectsAreRequestedUnchangedOnce) {
    installApiUrls();
    installManager(std::nullopt, base("api"));
    network->setIsAmazonS3call(true);
    // Retry is switched on and two bases are available, so the single request below can be put
    // down to the stored-object flag.
    network->setApiRetry(true);
    const auto answer = request(network, "GET", service.url("/bpc/missing.json"));
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->errorCode, 1006);
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].path, "/bpc/missing.json");
    // The failure of a stored object says nothing about the API bases, so neither the defaults nor
    // the manager's active base may change.
    EXPECT_FALSE(defaults.stringForKey("activeUrl"));
    EXPECT_EQ(manager->activeBaseUrl(), base("api"));
}

} // namespace
