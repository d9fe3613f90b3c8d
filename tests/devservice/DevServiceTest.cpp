#include "devservice/DevService.h"
#include "devservice/PathPattern.h"
#include "devservice/routes/AccountGateway.h"
#include "devservice/routes/Collector.h"
#include "devservice/routes/RouteModules.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <numeric>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

using namespace std::chrono_literals;
using devservice::DevService;
using devservice::Request;
using devservice::Response;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResult;
using platform::json::Json;
namespace json = platform::json;

namespace {

class DevServiceTest : public testing::Test {
protected:
    HttpResult call(HttpMethod method, const std::string& path,
                    std::vector<platform::HttpHeaderField> headers = {},
                    std::optional<std::string> body = std::nullopt) {
        HttpRequest request;
        request.method = method;
        request.url = service.url(path);
        request.headers = std::move(headers);
        request.body = std::move(body);
        request.idleTimeout = 10s;
        std::optional<HttpResult> result;
        client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s));
        return result.value_or(HttpResult{});
    }
    HttpResult get(const std::string& path, std::vector<platform::HttpHeaderField> headers = {}) {
        return call(HttpMethod::Get, path, std::move(headers));
    }

    static Json bodyOf(const HttpResult& result) { return json::parse(result.response.body); }

    // Waits for a state of the service, which the executor hears nothing of, running the
    // executor's tasks meanwhile.
    bool waitUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            executor->runUntil([] { return false; }, 10ms);
        }
        return true;
    }

    // A request the service refuses before its body is read: the client reads the status unless
    // the service's close, with the body's rest unread, resets the connection while the client
    // still sends; then the connection is lost, not timed out.
    static testing::AssertionResult refusedUnread(const HttpResult& result, int status) {
        if (result.response.status == status ||
            (result.error && result.error->code == platform::HttpError::ConnectionLost))
            return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "status " << result.response.status << ", "
               << (result.error ? result.error->domain + " " + std::to_string(result.error->code) +
                                      ": " + result.error->message
                                : std::string("no transport error"));
    }

    // The gzip stream of `size` zero bytes, made a piece at a time.
    static std::string gzipOfZeros(std::size_t size) {
        z_stream stream{};
        EXPECT_EQ(
            ::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY),
            Z_OK);
        std::string zeros(std::size_t(1) << 20, '\0');
        std::string out;
        char buffer[1 << 16];
        for (std::size_t left = size; left > 0 || stream.avail_in > 0;) {
            if (stream.avail_in == 0) {
                const std::size_t n = std::min(left, zeros.size());
                stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
                stream.avail_in = uInt(n);
                left -= n;
            }
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            ::deflate(&stream, Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        }
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = ::deflate(&stream, Z_FINISH);
            out.append(buffer, sizeof buffer - stream.avail_out);
        }
        ::deflateEnd(&stream);
        return out;
    }

    DevService service{{.clientId = "client-1", .clientSecret = "secret-1"}};
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    platform::HttpClient client;
};

} // namespace

TEST(PathPattern, MatchesSegmentsNamedCapturesAndTheRest) {
    using Captures = std::map<std::string, std::string>;
    struct Case {
        const char* pattern;
        const char* path;
        std::optional<Captures> expected;
    };
    const std::vector<Case> cases = {
        {"/oauth2/token", "/oauth2/token", Captures{}},
        {"/oauth2/token", "/oauth2/token/", std::nullopt},
        {"/oauth2/token", "/oauth2", std::nullopt},
        {"/bpc/:reseller/config/api_urls_v3.json", "/bpc/abc/config/api_urls_v3.json",
         Captures{{"reseller", "abc"}}},
        {"/bpc/:reseller/config/api_urls_v3.json", "/bpc//config/api_urls_v3.json",
         Captures{{"reseller", ""}}},
        {"/bpc/:reseller/config/api_urls_v3.json", "/bpc/config/api_urls_v3.json", std::nullopt},
        {"/bpc/*", "/bpc/a/b/c.json", Captures{{"*", "a/b/c.json"}}},
        {"/bpc/*", "/bpcx/a", std::nullopt},
        {"/n/:i/*", "/n/7/x", Captures{{"i", "7"}, {"*", "x"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(devservice::matchPath(c.pattern, c.path), c.expected)
            << c.pattern << " " << c.path;
}

TEST_F(DevServiceTest, ObjectStorageServesTheInventoryDocumentWithItsHeaders) {
    const std::string document = *service.inventory().documentText();
    for (const std::string path : {"/bpc/velmora-dev/inventory/shared/MACOX/v3/app.json",
                                   "/bpc//inventory/shared/any/v3/app.json"}) {
        SCOPED_TRACE(path);
        const auto got = get(path);
        ASSERT_EQ(got.response.status, 200);
        EXPECT_EQ(got.response.body, document);
        const auto head = call(HttpMethod::Head, path);
        ASSERT_EQ(head.response.status, 200);
        EXPECT_TRUE(head.response.body.empty());
        EXPECT_EQ(head.response.headers.value("Content-Length"), std::to_string(document.size()));
        EXPECT_EQ(head.response.headers.value("Last-Modified"),
                  devservice::httpDate(service.inventory().lastModified()));
        EXPECT_EQ(head.response.headers.value("ETag"), got.response.headers.value("ETag"));
        EXPECT_EQ(head.response.headers.value("Content-Type"), "application/json");
    }
    const Json envelope = json::parse(document);
    EXPECT_EQ(json::getInt64(envelope["header"], "response_code"), 1);
    EXPECT_EQ(envelope["body"]["countries"].size(), 60u);

    // A test's own document replaces the generated one, with its own date.
    const auto date = std::chrono::system_clock::from_time_t(1700000000);
    service.inventory().setDocument({{"extras", {{"time_stamp", 5}}}}, date);
    const auto head = call(HttpMethod::Head, "/bpc/x/inventory/shared/MACOX/v3/app.json");
    EXPECT_EQ(head.response.headers.value("Last-Modified"), "Tue, 14 Nov 2023 22:13:20 GMT");
}

TEST_F(DevServiceTest, AnswersGzipWhenAskedForIt) {
    const std::string path = "/bpc/velmora-dev/inventory/shared/MACOX/v3/app.json";
    const std::string document = *service.inventory().documentText();
    struct Case {
        std::optional<std::string> acceptEncoding; // asked by hand: the bytes come as they are
        bool gzip;
    };
    for (const Case& c :
         {Case{std::nullopt, false}, Case{"gzip", true}, Case{"deflate, gzip, br, zstd", true},
          Case{"br", false}, Case{"gzip;q=0, identity", false}}) {
        SCOPED_TRACE(c.acceptEncoding.value_or("none"));
        std::vector<platform::HttpHeaderField> headers;
        if (c.acceptEncoding)
            headers.push_back({"Accept-Encoding", *c.acceptEncoding});
        const auto got = get(path, headers);
        ASSERT_EQ(got.response.status, 200);
        const auto head = call(HttpMethod::Head, path, headers);
        EXPECT_EQ(head.response.headers.value("Content-Length"),
                  std::to_string(got.response.body.size()));
        if (!c.gzip) {
            EXPECT_FALSE(got.response.headers.contains("Content-Encoding"));
            EXPECT_EQ(got.response.body, document);
            continue;
        }
        EXPECT_EQ(got.response.headers.value("Content-Encoding"), "gzip");
        ASSERT_GT(got.response.body.size(), 2u);
        EXPECT_EQ(got.response.body.substr(0, 2), "\x1f\x8b");
        EXPECT_LT(got.response.body.size(), document.size() / 4);
    }
}

TEST_F(DevServiceTest, ObjectStorageServesTheApiUrlDocumentForAnyReseller) {
    for (const std::string path :
         {"/bpc/abc/config/api_urls_v3.json", "/bpc//config/api_urls_v3.json",
          "/bpc/config/api_urls_v3.json"}) {
        SCOPED_TRACE(path);
        const auto result = get(path);
        ASSERT_EQ(result.response.status, 200);
        const Json body = bodyOf(result)["body"];
        EXPECT_EQ(json::getString(body, "base_url"), service.url("/api/"));
        EXPECT_EQ(json::getString(body, "secondary_base_url"), service.url("/api-secondary/"));
        EXPECT_EQ(json::getString(body, "inventory"), "bpc/v3/reseller/inventory");
    }
    EXPECT_EQ(get("/bpc/abc/config/other.json").response.status, 404);

    // A stored object stands in for the generated one until it is removed.
    service.objects().put("/bpc/abc/config/api_urls_v3.json", "{}");
    EXPECT_EQ(get("/bpc/abc/config/api_urls_v3.json").response.body, "{}");
    service.objects().remove("/bpc/abc/config/api_urls_v3.json");
    EXPECT_NE(get("/bpc/abc/config/api_urls_v3.json").response.body, "{}");
}

TEST_F(DevServiceTest, StoredObjectsAndDataFilesComeFirstAndStayInsideTheirFolder) {
    testsupport::TempDir data;
    const auto root = data.path() / "root";
    std::filesystem::create_directories(root / "bpc" / "r1" / "config");
    std::ofstream(root / "bpc" / "r1" / "config" / "api_urls_v3.json") << "{\"from\":1}";
    std::ofstream(data.path() / "secret.txt") << "not for clients";
    DevService withData({.dataDir = root});
    service.objects().put("/bpc/r2//config/api_urls_v3.json", "{\"stored\":true}",
                          std::chrono::system_clock::from_time_t(0));

    const auto stored = get("/bpc/r2/config/api_urls_v3.json");
    EXPECT_EQ(stored.response.body, "{\"stored\":true}");
    EXPECT_EQ(stored.response.headers.value("Last-Modified"), "Thu, 01 Jan 1970 00:00:00 GMT");

    HttpRequest request;
    request.url = withData.url("/bpc/r1/config/api_urls_v3.json");
    std::optional<HttpResult> fromFile;
    client.send(request, executor, [&](HttpResult r) { fromFile = std::move(r); });
    ASSERT_TRUE(executor->runUntil([&] { return fromFile.has_value(); }));
    EXPECT_EQ(fromFile->response.body, "{\"from\":1}");

    // Clients normalise "..", so the store itself must refuse every way out of its folder.
    std::filesystem::create_symlink(data.path() / "secret.txt", root / "bpc" / "link");
    const devservice::ObjectStore& files = withData.objects();
    EXPECT_TRUE(files.get("/bpc/r1/config/api_urls_v3.json"));
    for (const char* path : {"/bpc/../secret.txt", "/bpc/r1/../../secret.txt", "/../secret.txt",
                             "/bpc/link", "/bpc/r1/config"})
        EXPECT_FALSE(files.get(path)) << path;
}

TEST_F(DevServiceTest, InventoryApiWantsAnIssuedTokenAndAnswersByTimeStamp) {
    const std::string api = "/api/bpc/v3/reseller/inventory/shared/MACOX";
    EXPECT_EQ(get(api).response.status, 401);
    EXPECT_EQ(get(api, {{"X-AccessToken", "made-up"}}).response.status, 401);
    const std::string other = service.tokens().issue("dialer-api/user");
    EXPECT_EQ(get(api, {{"X-AccessToken", other}}).response.status, 401);

    const std::vector<platform::HttpHeaderField> token = {
        {"X-AccessToken", service.tokens().issue(devservice::inventoryTokenScope)}};
    const auto full = get(api, token);
    ASSERT_EQ(full.response.status, 200);
    EXPECT_EQ(full.response.body, *service.inventory().documentText());
    EXPECT_EQ(get("/api-secondary/bpc/v3/reseller/inventory/shared/MACOX", token).response.body,
              full.response.body);

    const auto current = service.inventory().timestamp();
    const Json unchanged = bodyOf(get(api + "/" + std::to_string(current), token))["body"];
    EXPECT_EQ(
        unchanged,
        Json({{"extras", {{"time_stamp", current}, {"updated", false}, {"override", false}}}}));

    service.inventory().addDelta(current - 60, {{"extras", {{"time_stamp", current}}}});
    const Json delta = bodyOf(get(api + "/" + std::to_string(current - 60), token))["body"];
    EXPECT_EQ(delta, Json({{"extras", {{"time_stamp", current}}}}));

    const Json unknown = bodyOf(get(api + "/12", token))["body"];
    EXPECT_TRUE(json::getBool(unknown["extras"], "override"));
    EXPECT_EQ(unknown["countries"].size(), 60u);

    EXPECT_EQ(get(api + "/soon", token).response.status, 400);
    EXPECT_EQ(get("/api/bpc/v3/reseller/inventory/other/MACOX", token).response.status, 404);

    service.tokens().revokeAll();
    EXPECT_EQ(get(api, token).response.status, 401);
}

TEST_F(DevServiceTest, TokenEndpointGrantsClientCredentialsOnly) {
    struct Case {
        const char* name;
        platform::FormFields form;
        int status;
        const char* error;
    };
    const auto form = [](std::string id, std::string secret, std::string grant, std::string scope) {
        return platform::FormFields{
            {"scope", scope}, {"client_secret", secret}, {"client_id", id}, {"grant_type", grant}};
    };
    const std::vector<Case> cases = {
        {"granted", form("client-1", "secret-1", "client_credentials", "dialer-api/user"), 200,
         nullptr},
        {"wrong secret", form("client-1", "secret-2", "client_credentials", "s"), 401,
         "invalid_client"},
        {"wrong client", form("client-2", "secret-1", "client_credentials", "s"), 401,
         "invalid_client"},
        {"other grant", form("client-1", "secret-1", "password", "s"), 400,
         "unsupported_grant_type"},
        {"no scope", form("client-1", "secret-1", "client_credentials", ""), 400, "invalid_scope"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result =
            call(HttpMethod::Post, "/oauth2/token", {{"Content-Type", platform::formContentType}},
                 platform::formEncode(c.form));
        ASSERT_EQ(result.response.status, c.status);
        const Json reply = bodyOf(result);
        if (c.error) {
            EXPECT_EQ(json::getString(reply, "error"), c.error);
            continue;
        }
        const auto token = json::getString(reply, "access_token");
        EXPECT_EQ(json::getInt64(reply, "expires_in"), 3600);
        EXPECT_EQ(json::getString(reply, "token_type"), "Bearer");
        EXPECT_TRUE(service.tokens().isValid(token, "dialer-api/user"));
        EXPECT_FALSE(service.tokens().isValid(token, "other"));
    }
    EXPECT_EQ(service.tokens().issuedCount(), 1u);

    DevService unconfigured;
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = unconfigured.url("/oauth2/token");
    request.body = platform::formEncode(form("", "", "client_credentials", "s"));
    std::optional<HttpResult> result;
    client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->response.status, 401);
}

TEST_F(DevServiceTest, RouteTableRecordsRequestsAndLetsNewerRoutesOverride) {
    service.addRoute({.method = "POST", .path = "/echo/:name", .handler = [](const Request& r) {
                          return Response::json({{"name", r.pathParams.at("name")},
                                                 {"q", r.queryParam("q").value_or("-")},
                                                 {"body", r.body}});
                      }});
    service.addRoute({.method = "GET",
                      .path = "/guarded",
                      .requiredHeaders = {{"X-Key", "k"}, {"X-Any"}},
                      .body = "in"});
    service.clearRequests();

    const auto echoed = call(HttpMethod::Post, "/echo/n1?q=a%20b", {{"X-One", "1"}}, "payload");
    EXPECT_EQ(bodyOf(echoed), Json({{"name", "n1"}, {"q", "a b"}, {"body", "payload"}}));
    const auto seen = service.requests("POST", "/echo/n1");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "q=a%20b");
    EXPECT_EQ(seen[0].body, "payload");
    EXPECT_EQ(seen[0].header("x-one"), "1");
    EXPECT_FALSE(seen[0].headers.contains("REMOTE_ADDR"));

    EXPECT_EQ(get("/guarded").response.status, 401);
    EXPECT_EQ(get("/guarded", {{"X-Key", "k"}}).response.status, 401);
    EXPECT_EQ(get("/guarded", {{"X-Key", "no"}, {"X-Any", ""}}).response.status, 401);
    EXPECT_EQ(get("/guarded", {{"X-Key", "k"}, {"X-Any", "x"}}).response.body, "in");
    EXPECT_EQ(call(HttpMethod::Head, "/guarded", {{"X-Key", "k"}, {"X-Any", "x"}}).response.status,
              200);

    service.addRoute({.method = "GET", .path = "/guarded", .status = 410, .body = "newer"});
    EXPECT_EQ(get("/guarded").response.status, 410);
    EXPECT_EQ(get("/nowhere").response.status, 404);
    EXPECT_EQ(service.requests().size(), 8u);
    service.clearRequests();
    EXPECT_TRUE(service.requests().empty());
}

// The request log holds at most 64 MiB of bodies: the oldest requests go first, each body kept
// whole.
TEST_F(DevServiceTest, RequestLogDropsItsOldestRequestsPast64MiBOfBodies) {
    service.addRoute({.method = "POST", .path = "/upload", .status = 400});
    constexpr std::size_t cap = DevService::maxRequestBodySize;
    for (char mark = 'a'; mark < 'a' + 20; ++mark)
        ASSERT_EQ(call(HttpMethod::Post, "/upload", {}, std::string(cap, mark)).response.status,
                  400);
    const auto seen = service.requests();
    std::size_t total = 0;
    for (const auto& request : seen) {
        EXPECT_EQ(request.body.size(), cap);
        total += request.body.size();
    }
    EXPECT_LE(total, std::size_t(64) << 20);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().body.front(), 'a' + 19); // the newest stays
    EXPECT_EQ(seen.front().body.front(), 'a' + 20 - char(seen.size()));

    // Bodiless requests after them are kept beside what fits.
    EXPECT_EQ(get("/nowhere").response.status, 404);
    EXPECT_EQ(service.requests().size(), seen.size() + 1);
}

TEST_F(DevServiceTest, FaultsApplyToMatchingRequestsForAsLongAsScripted) {
    service.addRoute({.method = "GET", .path = "/f/:n", .body = "fine"});
    service.setFault("GET", "/f/*", {.status = 503, .times = 2});
    service.setFault("POST", "/f/*", {.status = 500});
    EXPECT_EQ(get("/f/1").response.status, 503);
    EXPECT_EQ(call(HttpMethod::Head, "/f/2").response.status, 503);
    EXPECT_EQ(get("/f/3").response.status, 200);

    service.setFault("GET", "/f/slow", {.delay = 300ms, .times = 1});
    const auto slow = get("/f/slow");
    EXPECT_EQ(slow.response.body, "fine");
    EXPECT_GE(slow.response.metrics.duration(), 300ms);

    service.setFault("GET", "/f/cut", {.closeConnection = true});
    EXPECT_EQ(get("/f/cut").error->code, platform::HttpError::ConnectionLost);
    service.clearFaults();
    EXPECT_EQ(get("/f/cut").response.status, 200);
}

// A request held back is recorded and waits, while the others are answered, until the service
// lets it go; one still held when the service stops does not keep it from stopping.
TEST_F(DevServiceTest, HoldsBackMatchingAnswersUntilReleased) {
    service.addRoute({.method = "GET", .path = "/held/:n", .body = "late"});
    service.holdBack("GET", "/held/*");
    const auto send = [&](const std::string& url, HttpMethod method = HttpMethod::Get) {
        auto result = std::make_shared<std::optional<HttpResult>>();
        HttpRequest request;
        request.method = method;
        request.url = url;
        client.send(request, executor, [result](HttpResult r) { *result = std::move(r); });
        return result;
    };
    const auto held = send(service.url("/held/1"));
    const auto heldHead = send(service.url("/held/2"), HttpMethod::Head);
    ASSERT_TRUE(waitUntil([&] { return service.requests().size() == 2; }));
    EXPECT_EQ(get("/nowhere").response.status, 404);
    EXPECT_FALSE(held->has_value());
    EXPECT_FALSE(heldHead->has_value());

    service.release();
    ASSERT_TRUE(
        executor->runUntil([&] { return held->has_value() && heldHead->has_value(); }, 20s));
    EXPECT_EQ((*held)->response.body, "late");
    EXPECT_EQ((*heldHead)->response.status, 200);
    EXPECT_EQ(get("/held/3").response.body, "late");

    std::shared_ptr<std::optional<HttpResult>> stopped;
    {
        DevService other;
        other.holdBack("GET", "/*");
        stopped = send(other.url("/anything"));
        ASSERT_TRUE(waitUntil([&] { return !other.requests().empty(); }));
    }
    ASSERT_TRUE(executor->runUntil([&] { return stopped->has_value(); }, 20s));
    EXPECT_TRUE(
        (*stopped)->response.status == 503 ||
        ((*stopped)->error && (*stopped)->error->code == platform::HttpError::ConnectionLost));
}

TEST_F(DevServiceTest, RouteModulesShareStateThroughTheService) {
    struct Counter {
        int hits = 0;
    };
    service.addRoute({.method = "GET", .path = "/count", .handler = [this](const Request&) {
                          return Response::text(std::to_string(++service.state<Counter>().hits));
                      }});
    get("/count");
    EXPECT_EQ(get("/count").response.body, "2");
    EXPECT_EQ(service.state<Counter>().hits, 2);
    EXPECT_FALSE(devservice::routeModules().empty());
}

TEST_F(DevServiceTest, ServesTheHelpPageOnInstallingThePacketFilter) {
    const auto page = get("/kb/dl1998?theme=dark");
    EXPECT_EQ(page.response.status, 200);
    EXPECT_NE(page.response.body.find("apt install nftables"), std::string::npos);
    EXPECT_NE(page.response.body.find("#1d2127"), std::string::npos); // the dark theme
}

namespace {

// The program, started with `arguments` (on a free port), stopped with SIGTERM and waited for.
class RunningDevService {
public:
    explicit RunningDevService(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {DEVSERVICE_PROGRAM, "--port", "0"});
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        output_ = ::fdopen(pipeFds[0], "r");
        char line[512];
        while (url_.empty() && std::fgets(line, sizeof line, output_)) {
            const std::string text = line;
            const auto at = text.find("listening on ");
            if (at != std::string::npos)
                url_ = text.substr(at + 13, text.find_first_of("\r\n") - at - 13);
        }
    }
    ~RunningDevService() {
        if (pid_ > 0)
            stop();
        if (output_)
            std::fclose(output_);
    }
    RunningDevService(const RunningDevService&) = delete;
    RunningDevService& operator=(const RunningDevService&) = delete;

    // "http://127.0.0.1:PORT", empty when it did not start listening.
    const std::string& url() const { return url_; }
    int port() const { return url_.empty() ? 0 : std::stoi(url_.substr(url_.rfind(':') + 1)); }

    // A figure of /proc/PID/status in bytes ("VmRSS" its resident size, "VmHWM" its peak).
    std::size_t memory(const std::string& field) const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string name;
        std::size_t kib = 0;
        while (status >> name)
            if (name == field + ":" && status >> kib)
                return kib * 1024;
        ADD_FAILURE() << "no " << field << " for process " << pid_;
        return 0;
    }

    // Its resident size once it is at most `limit` (a worker may still be freeing what it
    // answered with after the client has the answer), or after a few seconds.
    std::size_t residentWithin(std::size_t limit) const {
        for (int wait = 0; wait < 100; ++wait) {
            if (const auto resident = memory("VmRSS"); resident <= limit)
                return resident;
            std::this_thread::sleep_for(50ms);
        }
        return memory("VmRSS");
    }

    // Its wait status.
    int stop() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
        return status;
    }

private:
    pid_t pid_ = 0;
    FILE* output_ = nullptr;
    std::string url_;
};

} // namespace

// The program as the demo runs it: it writes the generated inventory into its data folder,
// serves it, and stops cleanly on SIGTERM.
TEST(DevServiceProgram, ServesItsDataFolderAndStopsOnSigterm) {
    testsupport::TempDir parent;
    const auto data = parent / "data"; // made by devservice
    RunningDevService program(
        {"--size", "S", "--data", data.string(), "--keys", (parent / "none.json").string()});
    const std::string url = program.url();
    ASSERT_FALSE(url.empty());
    // The inventory holds the demo account's VPN password: its owner's alone.
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(data / "inventory.json").permissions() & perms::all,
              perms(0600));
    EXPECT_EQ(std::filesystem::status(data).permissions() & perms::all, perms(0700));

    platform::HttpClient client;
    auto executor = std::make_shared<platform::ManualExecutor>();
    HttpRequest request;
    request.method = HttpMethod::Head;
    request.url = url + "/bpc/r/inventory/shared/MACOX/v3/app.json";
    std::optional<HttpResult> result;
    client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->response.status, 200);
    EXPECT_EQ(result->response.headers.value("Content-Length"),
              std::to_string(std::filesystem::file_size(data / "inventory.json") - 1));

    const int status = program.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(DevServiceTest, AccountGatewayWantsATokenOfThePathsScope) {
    const std::string user = service.tokens().issue("dialer-api/user");
    const std::string device = service.tokens().issue("dialer-api/device");
    const std::string digest(32, 'a');
    // The account server wants the common parameters in the query of a GET.
    const std::string common = "?device_type=mac&device_id=d&app_version=2.5.0&release_type=qa"
                               "&device_model=m&locale=en";
    struct Row {
        const char* name;
        std::string path;
        std::vector<platform::HttpHeaderField> headers;
        long status;
    };
    const Row rows[] = {
        {"token and digest",
         "/gateway/user/ipaddress" + common,
         {{"Authorization", user}, {"Token", digest}},
         200},
        {"no token", "/gateway/user/ipaddress" + common, {{"Token", digest}}, 401},
        {"token of another scope",
         "/gateway/user/ipaddress" + common,
         {{"Authorization", device}, {"Token", digest}},
         401},
        {"no digest", "/gateway/user/ipaddress" + common, {{"Authorization", user}}, 401},
        {"plain host needs no token", "/account/user/ipaddress" + common, {}, 200},
        {"unknown path", "/account/user/nothing", {}, 404},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = get(row.path, row.headers);
        EXPECT_EQ(result.response.status, row.status);
        EXPECT_EQ(bodyOf(result)["header"]["response_code"], row.status);
    }
    EXPECT_EQ(bodyOf(get("/account/user/ipaddress" + common))["body"],
              (Json{{"ip_address", "203.0.113.7"}}));
    const auto incomplete = bodyOf(get("/account/user/ipaddress?device_type=mac"));
    EXPECT_EQ(incomplete["header"]["response_code"], 400);
    EXPECT_EQ(incomplete["header"]["message"], "missing common parameter app_version");
    service.state<devservice::AccountGateway>().setBody("/user/profile", {{"name", "n"}});
    EXPECT_EQ(bodyOf(get("/account/user/profile"))["body"], (Json{{"name", "n"}}));
}

TEST_F(DevServiceTest, AccountServerChecksMethodBodyAndQuery) {
    const Json common = {{"device_type", "mac"}, {"device_id", "d"},    {"app_version", "2.5.0"},
                         {"release_type", "qa"}, {"device_model", "m"}, {"locale", "en"}};
    auto post = [&](const std::string& path, const std::string& body) {
        return bodyOf(call(HttpMethod::Post, "/account" + path,
                           {{"Content-Type", "application/json"}}, body))["header"];
    };
    Json login = common;
    login["username"] = "velmora-demo";
    EXPECT_EQ(post("/user/login", login.dump())["message"], "missing parameter password");
    EXPECT_EQ(post("/user/login", "not json")["response_code"], 400);
    EXPECT_EQ(bodyOf(get("/account/user/login"))["header"]["message"], "/user/login wants POST");
    login["password"] = 7;
    EXPECT_EQ(post("/user/login", login.dump())["message"], "missing parameter password");
    login["password"] = "demo-vpn-pass";
    EXPECT_EQ(post("/user/login", login.dump())["response_code"], 200);
    login["password"] = "wrong";
    EXPECT_EQ(post("/user/login", login.dump())["response_code"], 1002);
    login["username"] = "nobody";
    EXPECT_EQ(post("/user/login", login.dump())["response_code"], 1003);
    // A GET reads its parameters from the query only, never from a body.
    EXPECT_EQ(bodyOf(call(HttpMethod::Get, "/account/user/accountstatus", {},
                          common.dump()))["header"]["response_code"],
              400);
}

// A request body in a content coding is refused unread: nothing of ours compresses one, and
// inflated it would take whatever it claims (here 256 MiB from a quarter of a megabyte).
TEST_F(DevServiceTest, RefusesACompressedRequestBodyUnread) {
    const std::string bomb = gzipOfZeros(std::size_t(256) << 20);
    ASSERT_LT(bomb.size(), std::size_t(1) << 20);
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    for (const char* coding : {"gzip", "deflate", "br", " GZIP "}) {
        SCOPED_TRACE(coding);
        EXPECT_TRUE(refusedUnread(
            call(HttpMethod::Post, "/collect/events",
                 {{"Content-Type", "application/json"}, {"Content-Encoding", coding}}, bomb),
            415));
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
    EXPECT_TRUE(service.state<devservice::Collector>().events().empty());
    EXPECT_TRUE(service.requests("POST", "/collect/events").empty());

    // A body as it is, named so or not, is read.
    const std::string batch = R"({"token":"t","batch":[{"event":"a"}]})";
    EXPECT_EQ(call(HttpMethod::Post, "/collect/events",
                   {{"Content-Type", "application/json"}, {"Content-Encoding", "identity"}}, batch)
                  .response.status,
              200);
    EXPECT_EQ(service.state<devservice::Collector>().events().size(), 1u);
}

// What a bare client got back for a request it sent itself.
struct RawAnswer {
    std::string text;         // what came before the service closed the connection
    std::size_t bodySent = 0; // body bytes the client got out before that
};

// Sends `head` to the service on a fresh connection, then body bytes (in chunks of 1 MiB, each
// framed as a chunk when `chunked`) until `bodySize` or until the service stops taking them, and
// reads the answer until the service closes the connection (at most 20 s).
RawAnswer rawExchange(int port, const std::string& head, std::size_t bodySize, bool chunked) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval patience{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    RawAnswer answer;
    const auto sendAll = [&](const std::string& bytes) {
        for (std::size_t at = 0; at < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += std::size_t(n);
        }
        return true;
    };
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        sendAll(head)) {
        const std::string piece(std::size_t(1) << 20, 'b');
        while (answer.bodySent < bodySize) {
            const std::string data = piece.substr(0, bodySize - answer.bodySent);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", data.size());
            if (!sendAll(chunked ? size + data + "\r\n" : data))
                break;
            answer.bodySent += data.size();
        }
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return answer;
}

// A request body larger than any route takes is refused (413) without the rest being read, and
// the connection closed; the body a route may take is read whole.
TEST_F(DevServiceTest, RefusesABodyLargerThanAnyRouteTakesUnread) {
    service.addRoute({.method = "POST", .path = "/upload", .body = "taken"});
    constexpr std::size_t cap = DevService::maxRequestBodySize;
    constexpr std::size_t huge = std::size_t(200) << 20;
    const std::string post = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::string pri = "PRI /upload HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    struct Case {
        const char* name;
        std::string head;
        std::size_t bodySize; // what the client would send
        bool chunked;
        std::size_t mostSent; // of it, what the client may get out before the answer (the rest
                              // of what it sends fills the sockets' buffers)
    };
    const std::vector<Case> cases = {
        {"a declared length over the cap", post + "Content-Length: 209715200\r\n\r\n", huge, false,
         huge / 4},
        {"a declared length over the cap, waiting to be told to go on",
         post + "Content-Length: 209715200\r\nExpect: 100-continue\r\n\r\n", 0, false, 0},
        {"a declared length past what a number holds",
         post + "Content-Length: 99999999999999999999999\r\n\r\n", huge, false, huge / 4},
        {"in chunks, past the cap", post + "Transfer-Encoding: chunked\r\n\r\n", huge, true,
         huge / 4},
        {"no declared length, past the cap", post + "\r\n", huge, false, huge / 4},
        // A method no route serves, whose body the HTTP library would read itself.
        {"PRI in chunks, past the cap", pri + "Transfer-Encoding: chunked\r\n\r\n", huge, true,
         huge / 4},
        {"PRI without a declared length, past the cap", pri + "\r\n", huge, false, huge / 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = rawExchange(service.port(), c.head, c.bodySize, c.chunked);
        EXPECT_EQ(answer.text.rfind("HTTP/1.1 413 ", 0), 0u) << answer.text;
        EXPECT_LE(answer.bodySent, c.mostSent);
    }
    EXPECT_TRUE(service.requests("POST", "/upload").empty());

    // Through the client: the cap is taken, a byte more is not.
    const auto atTheCap = call(HttpMethod::Post, "/upload", {}, std::string(cap, 'c'));
    EXPECT_EQ(atTheCap.response.status, 200);
    const auto seen = service.requests("POST", "/upload");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].body.size(), cap);
    EXPECT_TRUE(
        refusedUnread(call(HttpMethod::Post, "/upload", {}, std::string(cap + 1, 'c')), 413));
    EXPECT_EQ(service.requests("POST", "/upload").size(), 1u);
}

// A batch is read as it comes, without a document: each item is kept as its JSON text, which
// reads back as the item itself; a body of any other form is refused whole, whatever it holds.
TEST_F(DevServiceTest, CollectorsRecordWellFormedBatchesOnly) {
    using devservice::Collector;
    auto& collector = service.state<Collector>();
    const auto post = [&](const std::string& path, const std::string& body) {
        return call(HttpMethod::Post, path, {{"Content-Type", "application/json"}}, body)
            .response.status;
    };
    // An object nested `levels` deep in an item (the item is at the body's third level).
    const auto nested = [](int levels) {
        std::string text = "{}";
        for (int i = 1; i < levels; ++i)
            text = R"({"a":)" + text + "}";
        return text;
    };
    const auto batchOf = [](const std::vector<std::string>& items) {
        std::string text = R"({"token":"t","batch":[)";
        for (const auto& item : items)
            text += (&item == &items.front() ? "" : ",") + item;
        return text + "]}";
    };
    constexpr int deepest = platform::json::defaultMaxDepth;
    const std::vector<std::string> records = {
        R"({"event":"a","n":-12,"big":18446744073709551615,"r":1.5e-3,"e":-2E+2,"t":true,)"
        R"("f":false,"z":null})",
        R"({"s":"quote \" backslash \\ \/ \b\f\n\r\t \u0001\u001f\u007f é \ud83d\ude00"})",
        R"({ "k\u0000ey" : [ 1 , [ 2, { "b" : [ ] } ] , { } ] ,"e":{} })",
        R"({"twice":1,"twice":[2]})",
        nested(deepest - 2),
    };
    const std::string batch = batchOf(records);
    ASSERT_EQ(post("/collect/events", batch), 200);
    EXPECT_EQ(post("/collect/errors", R"({"batch":[{"message":"m"}],"other":{"x":[1]},)"
                                      R"("token":"d"})"),
              200);
    // Given twice, a member counts as its last value.
    EXPECT_EQ(post("/collect/errors", R"({"token":7,"batch":[{"old":1}],"token":"e",)"
                                      R"("batch":[{"new":2}]})"),
              200);

    const auto events = collector.events();
    ASSERT_EQ(events.size(), records.size());
    Json listed = Json::array();
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i]);
        EXPECT_EQ(events[i].token, "t");
        EXPECT_EQ(events[i].record, Json::parse(records[i]));
        listed.push_back(Json::parse(records[i]));
    }
    const auto errors = collector.errorReports();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].token, "d");
    EXPECT_EQ(errors[0].record, (Json{{"message", "m"}}));
    EXPECT_EQ(errors[1].token, "e");
    EXPECT_EQ(errors[1].record, (Json{{"new", 2}}));
    // What a test in another process reads.
    EXPECT_EQ(bodyOf(get("/collect/events")), (Json{{"items", listed}}));
    EXPECT_EQ(bodyOf(get("/collect/errors"))["items"].size(), 2u);

    const auto tooMany = [](bool withANumber) {
        std::vector<std::string> items(Collector::maxBatchItems + 1, "{}");
        if (withANumber)
            items.back() = "2";
        return items;
    };
    struct Refused {
        const char* name;
        std::string body;
        int status;
    };
    const std::vector<Refused> refused = {
        {"not JSON", "not json", 400},
        {"an array", R"([{"token":"t","batch":[]}])", 400},
        {"a text", R"("token")", 400},
        {"no token", R"({"batch":[]})", 400},
        {"a token of another type", R"({"token":1,"batch":[{}]})", 400},
        {"a token replaced", R"({"token":"t","batch":[{}],"token":null})", 400},
        {"no batch", R"({"token":"t"})", 400},
        {"a batch that is an object", R"({"token":"t","batch":{}})", 400},
        {"a batch replaced", R"({"token":"t","batch":[{}],"batch":"x"})", 400},
        {"a number item", R"({"token":"t","batch":[{},1]})", 400},
        {"an array item", R"({"token":"t","batch":[[{}]]})", 400},
        {"more text after it", R"({"token":"t","batch":[{}]} {})", 400},
        {"cut short", R"({"token":"t","batch":[{"a":)", 400},
        {"invalid UTF-8", "{\"token\":\"t\",\"batch\":[{\"a\":\"\xff\"}]}", 400},
        {"nested too deep", batchOf({nested(deepest - 1)}), 400},
        {"too many items, one not an object", batchOf(tooMany(true)), 400},
        {"too many items", batchOf(tooMany(false)), 413},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(post("/collect/events", c.body), c.status);
    }
    EXPECT_EQ(collector.events().size(), records.size());
}

// A batch as a hostile or broken client sends it is answered at once, and what the collector
// keeps stays within its caps, the oldest items going first.
TEST_F(DevServiceTest, CollectorsKeepWithinTheirCaps) {
    using devservice::Collector;
    auto& collector = service.state<Collector>();
    const auto post = [&](const Json& items) {
        return call(HttpMethod::Post, "/collect/events", {{"Content-Type", "application/json"}},
                    json::dump(Json{{"token", "t"}, {"batch", items}}))
            .response.status;
    };
    const auto numbered = [](std::size_t from, std::size_t count) {
        Json items = Json::array();
        for (std::size_t n = from; n < from + count; ++n)
            items.push_back({{"n", n}});
        return items;
    };

    // 300,000 empty objects in 0.9 MB: refused whole, in the time a parse takes.
    std::string wide = R"({"token":"t","batch":[{})";
    for (int i = 1; i < 300000; ++i)
        wide += ",{}";
    wide += "]}";
    EXPECT_EQ(
        call(HttpMethod::Post, "/collect/events", {{"Content-Type", "application/json"}}, wide)
            .response.status,
        413);
    EXPECT_EQ(post(numbered(0, Collector::maxBatchItems + 1)), 413);
    EXPECT_TRUE(collector.events().empty());

    for (std::size_t batch = 0; batch <= Collector::maxKeptItems / Collector::maxBatchItems;
         ++batch)
        ASSERT_EQ(post(numbered(batch * Collector::maxBatchItems, Collector::maxBatchItems)), 200);
    auto kept = collector.events();
    ASSERT_EQ(kept.size(), Collector::maxKeptItems);
    EXPECT_EQ(kept.front().record, (Json{{"n", Collector::maxBatchItems}}));
    EXPECT_EQ(kept.back().record,
              (Json{{"n", Collector::maxKeptItems + Collector::maxBatchItems - 1}}));

    // Large items: the newest that fit in the byte cap.
    const std::string mebibyte(std::size_t(1) << 20, 'x');
    for (int batch = 0; batch < 3; ++batch) {
        Json items = Json::array();
        for (int i = 0; i < 7; ++i)
            items.push_back({{"batch", batch}, {"text", mebibyte}});
        ASSERT_EQ(post(items), 200);
    }
    kept = collector.events();
    std::size_t bytes = 0;
    for (const auto& item : kept)
        bytes += item.token.size() + json::dump(item.record).size();
    EXPECT_LE(bytes, Collector::maxKeptBytes);
    EXPECT_EQ(kept.size(), 15u) << "16 MiB hold 15 items of a little more than 1 MiB";
    EXPECT_EQ(kept.back().record["batch"], 2);
}

// Why the program's memory is not measured in this build; nothing in a plain build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr const char* sanitizerAllocator =
    "the sanitizers' allocators keep freed memory their own way";
#else
constexpr const char* sanitizerAllocator = nullptr;
#endif

// The program holds what its request log keeps and what is in flight, not what its workers once
// held: a large body goes back to the system when freed, and the log and the route share each
// one. Plain build only: the sanitizers bring allocators of their own.
TEST(DevServiceProgram, HoldsLittleMoreThanItsRequestLogKeeps) {
    if (sanitizerAllocator)
        GTEST_SKIP() << sanitizerAllocator;
    testsupport::TempDir folder;
    RunningDevService program({"--keys", (folder / "none.json").string()});
    ASSERT_GT(program.port(), 0);
    constexpr std::size_t body = DevService::maxRequestBodySize;
    const std::size_t workers = DevService::Options{}.workerThreads;
    const std::size_t idle = program.memory("VmRSS");
    const std::size_t kept = idle + 2 * DevService::maxRecordedBodyBytes;
    // The log, one body past it before the oldest go, and one body on each worker, held once.
    const std::size_t inFlight = idle + DevService::maxRecordedBodyBytes + (workers + 1) * body;
    const std::string head =
        "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body) +
        "\r\nConnection: close\r\n\r\n";
    // The service gives up on a connection silent for 5 s, as a client on a busy machine may be:
    // such a post is sent again.
    const auto post = [&] {
        for (int attempt = 0; attempt < 3; ++attempt)
            if (rawExchange(program.port(), head, body, false).text.rfind("HTTP/1.1 404 ", 0) == 0)
                return true;
        return false;
    };

    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(post()) << "post " << i;
    EXPECT_LE(program.memory("VmRSS"), kept) << "after 100 posts, idle at " << idle;
    for (int round = 1; round <= 4; ++round) {
        std::atomic<int> answered = 0;
        std::vector<std::thread> clients;
        for (int i = 0; i < 32; ++i)
            clients.emplace_back([&] { answered += post() ? 1 : 0; });
        for (auto& client : clients)
            client.join();
        ASSERT_EQ(answered, 32);
        EXPECT_LE(program.memory("VmRSS"), kept) << "after round " << round << ", idle at " << idle;
    }
    EXPECT_LE(program.memory("VmHWM"), inFlight) << "idle at " << idle;
}

// Bodies of millions of small values, refused or taken by the collectors and the cloud
// documents and parsed whole by another route, leave the program holding what it keeps (the
// request log's 64 MiB, the collector's 16 MiB, the documents' 32 MiB), not what was made of them
// while they were read. Plain build only.
TEST(DevServiceProgram, HoldsWhatItKeepsAfterBodiesOfManySmallValues) {
    if (sanitizerAllocator)
        GTEST_SKIP() << sanitizerAllocator;
    testsupport::TempDir folder;
    RunningDevService program({"--keys", (folder / "none.json").string()});
    ASSERT_GT(program.port(), 0);
    // What it keeps, the idle program (about 10 MiB) and room to spare.
    constexpr std::size_t held = 150'000'000;
    // Empty objects between `head` and `tail`, 8 MiB in all.
    const auto filled = [](const std::string& head, const std::string& tail) {
        std::string body = head + "{}";
        body.reserve(DevService::maxRequestBodySize);
        while (body.size() + 3 + tail.size() <= DevService::maxRequestBodySize)
            body += ",{}";
        return body + tail;
    };
    struct Run {
        const char* name;
        HttpMethod method;
        std::string path; // the request's number follows a path that ends in '/'
        std::string body;
        int count;
        int atOnce;                   // each on a worker of its own
        std::map<long, int> statuses; // how many answers of each status
    };
    const std::string batchHead = R"({"token":"t","batch":[)";
    const std::vector<Run> runs = {
        {"batches of millions of items",
         HttpMethod::Post,
         "/collect/events",
         filled(batchHead, "]}"),
         40,
         8,
         {{413, 40}}},
        {"batches of one item of millions of values",
         HttpMethod::Post,
         "/collect/events",
         filled(batchHead + R"({"v":[)", "]}]}"),
         12,
         8,
         {{200, 12}}},
        // The account API parses the body whole before it looks at the parameters.
        {"documents a route parses",
         HttpMethod::Post,
         "/account/rollout/checkupdate",
         filled(R"({"v":[)", "]}"),
         16,
         8,
         {{400, 16}}},
        // Sixteen documents at once: as many as the documents' 32 MiB hold are kept.
        {"cloud documents",
         HttpMethod::Put,
         "/cloud/v1/projects/velmora-dev/documents/big/",
         filled(R"({"fields":{"v":{"array":[)", "]}}}"),
         16,
         16,
         {{200, 3}, {507, 13}}},
    };
    platform::HttpClient client;
    auto executor = std::make_shared<platform::ManualExecutor>();
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        std::map<long, int> statuses;
        for (int sent = 0; sent < run.count; sent += run.atOnce) {
            std::vector<std::optional<HttpResult>> results(std::min(run.atOnce, run.count - sent));
            std::vector<std::size_t> due(results.size());
            std::iota(due.begin(), due.end(), 0);
            // The service gives up on a connection silent for 5 s, as a client on a busy machine
            // may be: such a request is sent again.
            for (int attempt = 0; attempt < 3 && !due.empty(); ++attempt) {
                for (const auto i : due) {
                    HttpRequest request;
                    request.method = run.method;
                    request.url = program.url() + run.path;
                    if (run.path.ends_with('/'))
                        request.url += std::to_string(sent + int(i));
                    request.headers = {{"Content-Type", "application/json"}};
                    request.body = run.body;
                    results[i].reset();
                    client.send(request, executor,
                                [&result = results[i]](HttpResult r) { result = std::move(r); });
                }
                ASSERT_TRUE(executor->runUntil(
                    [&] {
                        return std::all_of(due.begin(), due.end(),
                                           [&](auto i) { return results[i].has_value(); });
                    },
                    120s));
                std::erase_if(due, [&](auto i) { return !results[i]->error; });
            }
            for (const auto& result : results)
                ++statuses[result->response.status];
        }
        EXPECT_EQ(statuses, run.statuses);
        EXPECT_LE(program.residentWithin(held), held);
    }

    // The collector's newest two items, as they were sent.
    HttpRequest request;
    request.url = program.url() + "/collect/events";
    request.maxResponseSize = std::size_t(32) << 20;
    std::optional<HttpResult> listing;
    client.send(request, executor, [&](HttpResult r) { listing = std::move(r); });
    ASSERT_TRUE(executor->runUntil([&] { return listing.has_value(); }, 60s));
    EXPECT_EQ(listing->response.status, 200);
    const std::size_t item = runs[1].body.size() - batchHead.size() - std::string("]}").size();
    EXPECT_EQ(listing->response.body.size(), std::string(R"({"items":[,]})").size() + 2 * item);
    EXPECT_LE(program.residentWithin(held), held);
}

// A port is one service's alone: a second service on it fails rather than take part of its
// connections, and the port is free again as soon as the first stops, also after it closed
// connections itself.
TEST(DevServicePort, IsOneServicesAloneAndFreeForTheNextOnceItStops) {
    int port = 0;
    {
        DevService first;
        port = first.port();
        EXPECT_THROW(DevService({.port = port}), std::runtime_error);
        platform::HttpClient client;
        auto executor = std::make_shared<platform::ManualExecutor>();
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) +
                      "/bpc/r/inventory/shared/MACOX/v3/app.json";
        request.headers.push_back({"Connection", "close"}); // the service closes first
        std::optional<HttpResult> result;
        client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
        ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }));
        EXPECT_EQ(result->response.status, 200);
    }
    EXPECT_NO_THROW(DevService({.port = port}));
}
