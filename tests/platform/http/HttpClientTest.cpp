#include "platform/http/HttpClient.h"
#include "devservice/DevService.h"
#include "devservice/RawHttpCapture.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpError.h"
#include "platform/posix/CloseOnExec.h"
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using devservice::DevService;
using devservice::Fault;
using devservice::Route;
using platform::HttpClient;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResult;
using platform::ManualExecutor;
namespace HttpError = platform::HttpError;

namespace {

// Sends requests through one client and drives a manual executor until their completions ran,
// checking that each ran exactly once, on the executor (the test's own thread).
class HttpClientTest : public testing::Test {
protected:
    HttpResult send(HttpRequest request) {
        int calls = 0;
        HttpResult result;
        client.send(std::move(request), executor, [&](HttpResult r) {
            EXPECT_TRUE(executor->isCurrent());
            ++calls;
            result = std::move(r);
        });
        EXPECT_TRUE(executor->runUntil([&] { return calls > 0; }, 20s));
        std::this_thread::sleep_for(20ms);
        executor->runUntilIdle();
        EXPECT_EQ(calls, 1);
        return result;
    }

    HttpRequest get(const std::string& path, std::chrono::milliseconds timeout = 10s) {
        HttpRequest request;
        request.url = service.url(path);
        request.idleTimeout = timeout;
        return request;
    }

    DevService service;
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    HttpClient client;
};

// A loopback TCP socket that listens but never accepts.
int listeningSocket() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 4);
    return fd;
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// Waits (in real time) until the condition holds, for things no executor hears about.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST_F(HttpClientTest, MethodsStatusesAndBodiesTravelUnchanged) {
    struct Case {
        HttpMethod method;
        const char* methodName;
        int status;
        std::optional<std::string> requestBody;
        std::string expectedBody; // what the client receives
    };
    const std::vector<Case> cases = {
        {HttpMethod::Get, "GET", 200, std::nullopt, "reply"},
        {HttpMethod::Get, "GET", 404, std::nullopt, "reply"},
        {HttpMethod::Post, "POST", 201, std::string("{\"a\":1}"), "reply"},
        {HttpMethod::Post, "POST", 500, std::nullopt, "reply"},
        {HttpMethod::Post, "POST", 200, std::string("bin\0ary", 7), "reply"},
        {HttpMethod::Head, "HEAD", 200, std::nullopt, ""},
        {HttpMethod::Head, "HEAD", 503, std::nullopt, ""},
        {HttpMethod::Put, "PUT", 204, std::string("put"), ""},
        {HttpMethod::Delete, "DELETE", 200, std::nullopt, "reply"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.methodName) + " " + std::to_string(c.status));
        const std::string path = "/case/" + std::to_string(&c - cases.data());
        const std::string routeMethod = c.method == HttpMethod::Head ? "GET" : c.methodName;
        service.addRoute({.method = routeMethod,
                          .path = path,
                          .status = c.status,
                          .body = c.status == 204 ? "" : "reply"});
        service.clearRequests();
        HttpRequest request = get(path + "?q=1");
        request.method = c.method;
        request.body = c.requestBody;
        const auto result = send(request);

        ASSERT_TRUE(result.succeeded()) << result.error->message;
        EXPECT_EQ(result.response.status, c.status);
        EXPECT_EQ(result.response.body, c.expectedBody);
        EXPECT_EQ(result.response.url, service.url(path + "?q=1"));
        EXPECT_LE(result.response.metrics.start, result.response.metrics.end);
        const auto seen = service.requests();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].method, c.methodName);
        EXPECT_EQ(seen[0].path, path);
        EXPECT_EQ(seen[0].query, "q=1");
        const std::string sentBody = c.method == HttpMethod::Post   ? c.requestBody.value_or("")
                                     : c.method == HttpMethod::Head ? ""
                                                                    : c.requestBody.value_or("");
        EXPECT_EQ(seen[0].body, sentBody);
        if (c.method == HttpMethod::Head) {
            EXPECT_EQ(result.response.headers.value("content-length"), "5");
        }
    }
}

TEST_F(HttpClientTest, SendsExactlyTheGivenHeaderFieldsAndNothingOfItsOwn) {
    devservice::RawHttpCapture capture;
    struct Case {
        HttpMethod method;
        std::optional<std::string> body;
        std::vector<platform::HttpHeaderField> headers;
        std::string expected; // the whole request, byte for byte
    };
    const std::string host = "Host: 127.0.0.1:" + std::to_string(capture.port()) + "\r\n";
    const std::vector<Case> cases = {
        {HttpMethod::Get, std::nullopt, {}, "GET /a HTTP/1.1\r\n" + host + "\r\n"},
        {HttpMethod::Get,
         std::string("ignored"),
         {{"X-AccessToken", "t0k3n value"}, {"x-lower", "MiXeD"}},
         "GET /a HTTP/1.1\r\n" + host + "X-AccessToken: t0k3n value\r\nx-lower: MiXeD\r\n\r\n"},
        {HttpMethod::Post,
         std::string("{\"k\":\"v\"}"),
         {},
         "POST /a HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\n{\"k\":\"v\"}"},
        {HttpMethod::Post,
         std::nullopt,
         {{"Content-Type", "application/json"}, {"Empty", ""}},
         "POST /a HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nEmpty:\r\nContent-Length: 0\r\n\r\n"},
        {HttpMethod::Head,
         std::nullopt,
         {{"Accept", "*/*"}},
         "HEAD /a HTTP/1.1\r\n" + host + "Accept: */*\r\n\r\n"},
        {HttpMethod::Head,
         std::string("{}"),
         {},
         "HEAD /a HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        HttpRequest request;
        request.method = cases[i].method;
        request.url = capture.url("/a");
        request.headers = cases[i].headers;
        request.body = cases[i].body;
        const auto result = send(request);
        ASSERT_TRUE(result.succeeded()) << result.error->message;
        EXPECT_EQ(result.response.status, 204);
        const auto raw = capture.requests(i + 1);
        ASSERT_EQ(raw.size(), i + 1);
        EXPECT_EQ(raw[i], cases[i].expected);
    }
}

TEST_F(HttpClientTest, ResponseHeadersKeepEveryFieldAndAreFoundWithoutRegardToCase) {
    service.addRoute(
        {.method = "GET", .path = "/headers", .handler = [](const auto&) {
             devservice::Response r = devservice::Response::text("x");
             r.headers = {{"X-Mixed-Case", "one"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
             return r;
         }});
    const auto result = send(get("/headers"));
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.response.headers.value("x-mixed-case"), "one");
    EXPECT_EQ(result.response.headers.value("X-MIXED-CASE"), "one");
    EXPECT_EQ(result.response.headers.values("set-cookie"),
              (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(result.response.headers.contains("X-Absent"));
    EXPECT_EQ(platform::HttpHeaders::canonicalName("etag"), "Etag");
    EXPECT_EQ(platform::HttpHeaders::canonicalName("LAST-modified"), "Last-Modified");
}

TEST_F(HttpClientTest, TransportFailuresMapToStableCodes) {
    service.setFault("GET", "/slow", {.delay = 8s});
    service.setFault("GET", "/cut", {.closeConnection = true});
    service.addRoute({.method = "GET", .path = "/cut", .body = std::string(5000, 'x')});
    DevService tls({.https = true});
    struct Case {
        const char* name;
        HttpRequest request;
        HttpError::Code code;
    };
    HttpRequest slow = get("/slow", 1s);
    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/";
    HttpRequest unknownHost;
    unknownHost.url = "http://no-such-host.invalid/";
    // The kernel completes the handshake on a listening socket; nobody ever reads or answers.
    const int silent = listeningSocket();
    HttpRequest neverAnswered;
    neverAnswered.url = "http://127.0.0.1:" + std::to_string(boundPort(silent)) + "/";
    neverAnswered.idleTimeout = 10s;
    neverAnswered.deadline = 1s;
    HttpRequest untrusted;
    untrusted.url = tls.url("/bpc/x");
    HttpRequest injected = get("/x");
    injected.headers = {{"X-Evil", "a\r\nInjected: yes"}};
    HttpRequest badName = get("/x");
    badName.headers = {{"Bad Name", "v"}};
    HttpRequest notHttp;
    notHttp.url = "ftp://127.0.0.1/file";
    HttpRequest relative;
    relative.url = "/just/a/path";
    HttpRequest withNul = get("/x");
    withNul.url += std::string("\0/elsewhere", 11);
    const std::vector<Case> cases = {
        {"time-out", slow, HttpError::TimedOut},
        {"refused", refused, HttpError::CannotConnectToHost},
        {"unknown host", unknownHost, HttpError::CannotFindHost},
        {"never answered", neverAnswered, HttpError::TimedOut},
        {"closed mid-response", get("/cut"), HttpError::ConnectionLost},
        {"untrusted certificate", untrusted, HttpError::SecureConnectionFailed},
        {"header injection", injected, HttpError::BadUrl},
        {"bad header name", badName, HttpError::BadUrl},
        {"not http", notHttp, HttpError::BadUrl},
        {"relative URL", relative, HttpError::BadUrl},
        {"NUL in the URL", withNul, HttpError::BadUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto started = std::chrono::steady_clock::now();
        const auto result = send(c.request);
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error->domain, HttpError::domain);
        EXPECT_EQ(result.error->code, c.code) << result.error->message;
        if (c.code != HttpError::ConnectionLost) {
            EXPECT_EQ(result.response.status, 0);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
    EXPECT_TRUE(service.requests("GET", "/x").empty()); // nothing malformed went out
    ::close(silent);
}

TEST_F(HttpClientTest, ConnectionFailuresReadAsOfflineOnlyWithoutANetwork) {
    HttpRequest refused;
    refused.url = "http://127.0.0.1:" + std::to_string(testsupport::closedLoopbackPort()) + "/";
    HttpRequest unknownHost;
    unknownHost.url = "http://no-such-host.invalid/";
    const auto monitor = std::make_shared<platform::FakeReachabilityMonitor>();
    client.setReachability(monitor);
    struct Case {
        const char* name;
        platform::ReachabilityStatus status;
        HttpRequest request;
        HttpError::Code code;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"refused, no network", platform::ReachabilityStatus::NotReachable, refused,
         HttpError::NotConnected, "The Internet connection appears to be offline."},
        {"unknown host, no network", platform::ReachabilityStatus::NotReachable, unknownHost,
         HttpError::NotConnected, "The Internet connection appears to be offline."},
        {"refused, network up", platform::ReachabilityStatus::Reachable, refused,
         HttpError::CannotConnectToHost, "Could not connect to the server."},
        {"unknown host, network up", platform::ReachabilityStatus::Reachable, unknownHost,
         HttpError::CannotFindHost, "A server with the specified hostname could not be found."},
        {"refused, not known yet", platform::ReachabilityStatus::Unknown, refused,
         HttpError::CannotConnectToHost, "Could not connect to the server."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor->setStatus(c.status);
        const auto result = send(c.request);
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error->code, c.code);
        EXPECT_EQ(result.error->message, c.message);
        ASSERT_TRUE(result.error->underlying); // libcurl's own account stays underneath
        EXPECT_EQ(result.error->underlying->domain, "curl");
    }
}

TEST_F(HttpClientTest, RepliesPastTheSizeCapOrTheDeadlineFailAndKeepNothing) {
    // An endless reply: chunks for as long as the client reads.
    service.addRoute({.method = "GET", .path = "/endless", .handler = [](const auto&) {
                          devservice::Response response;
                          response.contentType = "application/octet-stream";
                          response.stream = [](const devservice::StreamWriter& write) {
                              return write(std::string(64 << 10, 'e'));
                          };
                          return response;
                      }});
    service.addRoute({.method = "GET", .path = "/large", .body = std::string(200'000, 'l')});
    service.addRoute({.method = "GET", .path = "/exact", .body = std::string(4096, 'x')});
    // A byte every 100 ms: never silent for long, never done in time.
    service.addRoute({.method = "GET", .path = "/trickle", .body = std::string(600, 't')});
    service.setFault("GET", "/trickle", {.pacing = 100ms, .pacingChunk = 1});
    struct Case {
        const char* name;
        const char* path;
        std::size_t cap;
        std::chrono::milliseconds deadline;
        std::optional<HttpError::Code> code; // none: succeeds
        HttpMethod method = HttpMethod::Get;
    };
    const std::vector<Case> cases = {
        {"endless", "/endless", 1 << 20, 30s, HttpError::DataLengthExceedsMaximum},
        {"declared larger than the cap", "/large", 100'000, 30s,
         HttpError::DataLengthExceedsMaximum},
        // A HEAD reply declares the length of a body that never comes.
        {"a HEAD of a body larger than the cap", "/large", 100'000, 30s, std::nullopt,
         HttpMethod::Head},
        {"exactly the cap", "/exact", 4096, 30s, std::nullopt},
        {"one byte over the cap", "/exact", 4095, 30s, HttpError::DataLengthExceedsMaximum},
        {"trickling past the deadline", "/trickle", 1 << 20, 1500ms, HttpError::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path, 5s);
        request.method = c.method;
        request.maxResponseSize = c.cap;
        request.deadline = c.deadline;
        const auto started = std::chrono::steady_clock::now();
        const auto result = send(request);
        if (!c.code && c.method == HttpMethod::Head) {
            ASSERT_TRUE(result.succeeded()) << result.error->message;
            EXPECT_EQ(result.response.headers.value("Content-Length"), "200000");
            EXPECT_TRUE(result.response.body.empty());
            continue;
        }
        if (!c.code) {
            ASSERT_TRUE(result.succeeded()) << result.error->message;
            EXPECT_EQ(result.response.body.size(), c.cap);
            continue;
        }
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error->code, *c.code) << result.error->message;
        EXPECT_TRUE(result.response.body.empty());
        EXPECT_EQ(result.response.body.capacity(), std::string().capacity());
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    }
}

TEST_F(HttpClientTest, SelfSignedCertificateIsAcceptedOnlyWithTheTestCa) {
    DevService tls({.https = true});
    DevService other({.https = true});
    HttpRequest request;
    request.url = tls.url("/bpc//config/api_urls_v3.json");

    request.extraCaFile = other.caFile();
    EXPECT_EQ(send(request).error->code, HttpError::SecureConnectionFailed);

    request.extraCaFile = tls.caFile();
    const auto trusted = send(request);
    ASSERT_TRUE(trusted.succeeded()) << trusted.error->message;
    EXPECT_EQ(trusted.response.status, 200);

    // Trust does not carry over to requests without the CA.
    request.extraCaFile.reset();
    EXPECT_EQ(send(request).error->code, HttpError::SecureConnectionFailed);
}

TEST_F(HttpClientTest, IdleTimeoutIsNotACapOnASlowButSteadyTransfer) {
    // A byte every 500 ms for about 6 s against a 3 s idle timeout: the gaps leave the timeout 2.5
    // s to spare on a loaded machine, the whole transfer takes twice as long as it.
    service.addRoute({.method = "GET", .path = "/steady", .body = std::string(12, 's')});
    service.setFault("GET", "/steady", {.pacing = 500ms, .pacingChunk = 1});
    const auto started = std::chrono::steady_clock::now();
    const auto result = send(get("/steady", 3s));
    ASSERT_TRUE(result.succeeded()) << result.error->message;
    EXPECT_EQ(result.response.body, std::string(12, 's'));
    EXPECT_GT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_GT(result.response.metrics.duration(), 3s);
}

TEST_F(HttpClientTest, WithoutADeadlineOnlyTheLowSpeedRuleEndsATransfer) {
    // Against 1000 bytes a second over a window of 3 s: 192 KiB in 4 KiB pieces 100 ms apart
    // (about 40 KB/s, for 4.7 s), and a byte per 100 ms. The window leaves the paced transfer
    // room for a first byte or a piece that a loaded processor (a sanitizer's) holds up for
    // seconds; it lasts longer than the window all the same.
    constexpr auto window = 3s;
    service.addRoute({.method = "GET", .path = "/paced", .body = std::string(192 << 10, 'p')});
    service.setFault("GET", "/paced", {.pacing = 100ms, .pacingChunk = 4096});
    service.addRoute({.method = "GET", .path = "/trickle", .body = std::string(600, 't')});
    service.setFault("GET", "/trickle", {.pacing = 100ms, .pacingChunk = 1});
    struct Case {
        const char* name;
        const char* path;
        std::optional<HttpError::Code> code; // none: succeeds
    };
    for (const Case& c :
         {Case{"keeps the pace, longer than the window", "/paced", std::nullopt},
          Case{"slower than the pace, never silent", "/trickle", HttpError::TimedOut}}) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path, window);
        request.lowSpeedLimit = 1000; // bytes a second
        request.deadline = std::nullopt;
        const auto result = send(request);
        if (c.code) {
            ASSERT_FALSE(result.succeeded());
            EXPECT_EQ(result.error->code, *c.code) << result.error->message;
        } else {
            ASSERT_TRUE(result.succeeded()) << result.error->message;
            EXPECT_EQ(result.response.body.size(), std::size_t(192 << 10));
            EXPECT_GT(result.response.metrics.duration(), window);
        }
    }
}

TEST_F(HttpClientTest, ACompressedReplyIsAskedForDecodedAndCappedOnceDecoded) {
    // 2 MiB of JSON, a few kilobytes once compressed.
    const std::string json = "{\"x\": \"" + std::string(2 << 20, 'a') + "\"}";
    service.addRoute({.method = "GET", .path = "/json", .body = json});
    struct Case {
        const char* name;
        bool acceptCompressed;
        std::size_t cap;
        bool compressed;                     // the reply came compressed
        std::optional<HttpError::Code> code; // none: succeeds with the JSON
    };
    for (const Case& c : {Case{"not asked for", false, 4 << 20, false, std::nullopt},
                          Case{"asked for", true, 4 << 20, true, std::nullopt},
                          Case{"over the cap once decoded", true, 1 << 20, true,
                               HttpError::DataLengthExceedsMaximum}}) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        HttpRequest request = get("/json");
        request.acceptCompressed = c.acceptCompressed;
        request.maxResponseSize = c.cap;
        const auto result = send(request);
        const auto received = service.requests("GET", "/json");
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].headers.contains("Accept-Encoding"), c.acceptCompressed);
        if (c.code) {
            ASSERT_FALSE(result.succeeded());
            EXPECT_EQ(result.error->code, *c.code);
            continue;
        }
        ASSERT_TRUE(result.succeeded()) << result.error->message;
        EXPECT_EQ(result.response.headers.contains("Content-Encoding"), c.compressed);
        EXPECT_EQ(result.response.body, json);
    }
}

TEST_F(HttpClientTest, FollowsRedirectsUnlessToldNotTo) {
    service.addRoute({.method = "GET", .path = "/old", .handler = [](const auto&) {
                          devservice::Response r = devservice::Response::text("moved", 302);
                          r.headers = {{"Location", "/new"}};
                          return r;
                      }});
    service.addRoute({.method = "GET", .path = "/new", .body = "here"});
    auto followed = send(get("/old"));
    EXPECT_EQ(followed.response.status, 200);
    EXPECT_EQ(followed.response.body, "here");
    EXPECT_EQ(followed.response.url, service.url("/new"));
    EXPECT_FALSE(followed.response.headers.contains("Location"));

    HttpRequest request = get("/old");
    request.followRedirects = false;
    auto kept = send(request);
    EXPECT_EQ(kept.response.status, 302);
    EXPECT_EQ(kept.response.headers.value("location"), "/new");
}

// A redirect is followed only to an address that a request may have: one that the client
// refuses as a request's (a host libcurl or the resolver would turn into another, another
// scheme) ends the request with BadUrl before any connection is made to it.
TEST_F(HttpClientTest, ARedirectIsFollowedOnlyToAnAddressARequestMayHave) {
    DevService target;
    std::atomic<int> landed = 0;
    target.addRoute({.method = "GET", .path = "/landing", .handler = [&](const auto&) {
                         ++landed;
                         return devservice::Response::text("landed");
                     }});
    std::atomic<int> asked = 0;
    std::string location;
    std::mutex locationMutex;
    service.addRoute({.method = "GET", .path = "/moved", .handler = [&](const auto&) {
                          ++asked;
                          devservice::Response r = devservice::Response::text("moved", 307);
                          std::lock_guard lock(locationMutex);
                          r.headers = {{"Location", location}};
                          return r;
                      }});
    service.addRoute({.method = "GET", .path = "/landing", .body = "here"});
    const std::string port = std::to_string(target.port());
    struct Case {
        std::string location;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + port + "/landing", true},
        {"//127.0.0.1:" + port + "/landing", true},
        {"/landing", true},
        // What libcurl and the resolver read as 127.0.0.1.
        {"http://2130706433:" + port + "/landing", false},
        {"//2130706433:" + port + "/landing", false},
        {"http://127.1:" + port + "/landing", false},
        {"http://0x7f.0.0.1:" + port + "/landing", false},
        // International names that libidn2 maps onto '@', ':', '/' or a space.
        {"http://user\uff20127.0.0.1:" + port + "/landing", false},
        {"http://127.0.0.1\uff1a" + port + "/landing", false},
        {"http://evil.example\uff0f127.0.0.1/landing", false},
        {"http://ex\u00a0ample.com/landing", false},
        // Another scheme.
        {"file:///etc/passwd", false},
        {"ftp://127.0.0.1:" + port + "/landing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        {
            std::lock_guard lock(locationMutex);
            location = c.location;
        }
        const int askedBefore = asked;
        const int landedBefore = landed;
        testing::internal::CaptureStdout();
        const auto result = send(get("/moved"));
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(asked, askedBefore + 1);
        if (c.followed) {
            ASSERT_TRUE(result.succeeded()) << result.error->message;
            EXPECT_EQ(result.response.status, 200);
            EXPECT_TRUE(result.response.body == "landed" || result.response.body == "here");
            EXPECT_EQ(output, "");
        } else {
            ASSERT_FALSE(result.succeeded());
            EXPECT_EQ(result.error->code, HttpError::BadUrl) << result.error->message;
            EXPECT_EQ(landed, landedBefore) << "connected to the redirect's target";
            // One line, which names the request and its target (as written) and says why.
            EXPECT_TRUE(output.starts_with("HTTP: GET " + service.url("/moved") +
                                           ": not following its redirect to "))
                << output;
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
        }
    }
    EXPECT_EQ(landed, 2);

    // Not followed, a redirect anywhere is only a response.
    {
        std::lock_guard lock(locationMutex);
        location = "http://2130706433:" + port + "/landing";
    }
    HttpRequest request = get("/moved");
    request.followRedirects = false;
    const auto kept = send(request);
    EXPECT_EQ(kept.response.status, 307);
    EXPECT_FALSE(kept.error);
}

// A request that carries secrets - a body (the token request's secret key), an Authorization or
// other credential field, a user name in its address - follows a redirect only to its own
// scheme, host and port, and no request follows one from https to http. libcurl would post the
// body again on 307 and 308 and send the caller's fields to the target: the request fails with
// the cause before anything is sent there.
TEST_F(HttpClientTest, ARedirectNeverTakesASecretElsewhere) {
    DevService tls({.https = true});
    DevService elsewhere; // another port of the same host, plain http
    std::mutex answerMutex;
    int answerStatus = 307;
    std::string answerLocation;
    for (DevService* origin : {&service, &tls})
        for (const char* method : {"GET", "POST"}) {
            origin->addRoute({.method = method, .path = "/moved", .handler = [&](const auto&) {
                                  std::lock_guard lock(answerMutex);
                                  auto r = devservice::Response::text("moved", answerStatus);
                                  r.headers = {{"Location", answerLocation}};
                                  return r;
                              }});
            for (DevService* target : {origin, &elsewhere})
                target->addRoute({.method = method, .path = "/landing", .body = "landed"});
        }
    const std::string port = std::to_string(service.port());
    const std::string otherHost = "http://localhost:" + port + "/landing"; // the same server
    const std::string otherPort = elsewhere.url("/landing");
    const std::string tokenBody = R"({"secret_key":"zeph-0123456789abcdef"})";
    const platform::HttpHeaderField json{"Content-Type", "application/json"};
    const platform::HttpHeaderField authorization{"Authorization", "Bearer 0123456789abcdef"};

    const std::string signInBody = R"({"username":"demo","password":"hunter2"})";
    // Where a refused redirect's line says it led: scheme, host and port only.
    const std::string otherHostTarget = "http://localhost:" + port;
    const std::string otherPortTarget = "http://127.0.0.1:" + std::to_string(elsewhere.port());

    struct Case {
        const char* name;
        bool https;
        HttpMethod method;
        std::vector<platform::HttpHeaderField> headers;
        int status;
        std::string location;
        bool followed;
        std::string userInfo = {};
        std::string body = {}; // a POST's, when not the token request's
    };
    const std::vector<Case> cases = {
        {"token request, 307 to another host",
         false,
         HttpMethod::Post,
         {json},
         307,
         otherHost,
         false},
        {"sign-in request, 307 to another host with credentials and a query",
         false,
         HttpMethod::Post,
         {json},
         307,
         "http://name:hunter2@localhost:" + port + "/landing?password=hunter2",
         false,
         {},
         signInBody},
        {"token request, 308 to another port",
         false,
         HttpMethod::Post,
         {json},
         308,
         otherPort,
         false},
        {"token request, 302 to another port",
         false,
         HttpMethod::Post,
         {json},
         302,
         otherPort,
         false},
        {"token request, 307 from https to http",
         true,
         HttpMethod::Post,
         {json},
         307,
         otherPort,
         false},
        {"authorised GET, 302 to another host",
         false,
         HttpMethod::Get,
         {authorization},
         302,
         otherHost,
         false},
        {"authorised GET, 307 to another port",
         false,
         HttpMethod::Get,
         {authorization},
         307,
         otherPort,
         false},
        {"a service's own token field, 302 to another port",
         false,
         HttpMethod::Get,
         {{"X-AccessToken", "0123456789abcdef"}},
         302,
         otherPort,
         false},
        {"a password in the address, 302 to another port",
         false,
         HttpMethod::Get,
         {},
         302,
         otherPort,
         false,
         "user:secret@"},
        {"a plain GET, 302 from https to http", true, HttpMethod::Get, {}, 302, otherPort, false},
        // Followed: the same scheme, host and port, or nothing secret to carry.
        {"token request, 307 on its own server",
         false,
         HttpMethod::Post,
         {json},
         307,
         "/landing",
         true},
        {"token request, 308 on its own https server",
         true,
         HttpMethod::Post,
         {json},
         308,
         "/landing",
         true},
        {"authorised GET, 302 on its own server",
         false,
         HttpMethod::Get,
         {authorization},
         302,
         "http://127.0.0.1:" + port + "/landing",
         true},
        {"a GET that only asks for JSON, 302 to another port",
         false,
         HttpMethod::Get,
         {{"Accept", "application/json"}},
         302,
         otherPort,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(answerMutex);
            answerStatus = c.status;
            answerLocation = c.location;
        }
        DevService& origin = c.https ? tls : service;
        for (DevService* server : {&service, &tls, &elsewhere})
            server->clearRequests();
        HttpRequest request = get("/moved");
        request.url = origin.url("/moved");
        if (!c.userInfo.empty())
            request.url.insert(request.url.find("//") + 2, c.userInfo);
        request.method = c.method;
        request.headers = c.headers;
        const std::string body = c.body.empty() ? tokenBody : c.body;
        if (c.method == HttpMethod::Post)
            request.body = body;
        request.extraCaFile = tls.caFile();
        testing::internal::CaptureStdout();
        const auto result = send(request);
        const std::string output = testing::internal::GetCapturedStdout();

        std::vector<devservice::Request> landed;
        for (DevService* server : {&service, &tls, &elsewhere})
            for (const auto& received : server->requests())
                if (received.path == "/landing")
                    landed.push_back(received);
        if (c.followed) {
            ASSERT_TRUE(result.succeeded()) << result.error->message;
            EXPECT_EQ(result.response.body, "landed");
            ASSERT_EQ(landed.size(), 1u);
            if (c.method == HttpMethod::Post && c.status != 302) {
                EXPECT_EQ(landed[0].body, body) << "307 and 308 post the body again";
            }
            EXPECT_EQ(output, "");
            continue;
        }
        EXPECT_TRUE(landed.empty()) << "sent to the redirect's target";
        EXPECT_TRUE(elsewhere.requests().empty());
        if (!result.error) {
            ADD_FAILURE() << "followed";
            continue;
        }
        EXPECT_EQ(result.error->code, HttpError::BadUrl);
        ASSERT_TRUE(result.error->underlying);
        // One line, the underlying error's text: the method, the request's address as a log
        // names it, and the target's scheme, host and port.
        const std::string target =
            c.location.find("localhost") != std::string::npos ? otherHostTarget : otherPortTarget;
        EXPECT_EQ(output, "HTTP: " + result.error->underlying->message + "\n");
        EXPECT_TRUE(output.starts_with("HTTP: " + std::string(platform::httpMethodName(c.method)) +
                                       " " + origin.url("/moved") +
                                       ": not following its redirect to " + target + ": "))
            << output;
        EXPECT_EQ(output.find("hunter2"), std::string::npos);
        EXPECT_EQ(result.error->underlying->domain, "redirect");
    }
}

TEST_F(HttpClientTest, ConcurrentRequestsEachCompleteOnceOnTheNamedExecutor) {
    service.addRoute(
        {.method = "GET", .path = "/n/:i", .handler = [](const devservice::Request& r) {
             return devservice::Response::text(r.pathParams.at("i"));
         }});
    service.setFault("GET", "/n/*", {.delay = 50ms});
    constexpr int count = 16;
    std::vector<int> calls(count, 0);
    std::vector<std::string> bodies(count);
    for (int i = 0; i < count; ++i)
        client.send(get("/n/" + std::to_string(i)), executor, [&, i](HttpResult result) {
            EXPECT_TRUE(executor->isCurrent());
            ++calls[std::size_t(i)];
            bodies[std::size_t(i)] = result.response.body;
        });
    ASSERT_TRUE(executor->runUntil(
        [&] { return std::all_of(calls.begin(), calls.end(), [](int c) { return c > 0; }); }, 20s));
    std::this_thread::sleep_for(100ms);
    executor->runUntilIdle();
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(calls[std::size_t(i)], 1);
        EXPECT_EQ(bodies[std::size_t(i)], std::to_string(i));
    }
}

TEST_F(HttpClientTest, WithoutAnExecutorCompletionsRunOnTheClientsCallbackQueue) {
    std::promise<bool> onQueue;
    client.send(get("/bpc//config/api_urls_v3.json"), nullptr,
                [&](HttpResult) { onQueue.set_value(client.callbackQueue().isCurrent()); });
    auto future = onQueue.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST_F(HttpClientTest, CancelCompletesOnceWithCancelledAndLaterCancelsDoNothing) {
    service.setFault("GET", "/hang", {.delay = 8s});
    int calls = 0;
    std::optional<platform::Error> error;
    const auto id = client.send(get("/hang"), executor, [&](HttpResult result) {
        ++calls;
        error = result.error;
    });
    ASSERT_TRUE(eventually([&] { return !service.requests("GET", "/hang").empty(); }));
    client.cancel(id);
    ASSERT_TRUE(executor->runUntil([&] { return calls > 0; }));
    client.cancel(id);
    client.cancel(12345);
    std::this_thread::sleep_for(50ms);
    executor->runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, HttpError::Cancelled);
}

TEST_F(HttpClientTest, DestroyingTheClientCancelsWhatIsInFlight) {
    service.setFault("GET", "/hang", {.delay = 8s});
    int calls = 0;
    std::optional<platform::Error> error;
    std::atomic<int> onOwnQueue = 0;
    {
        HttpClient shortLived;
        shortLived.send(get("/hang"), executor, [&](HttpResult result) {
            ++calls;
            error = result.error;
        });
        shortLived.send(get("/hang"), nullptr, [&](HttpResult result) {
            if (result.error && result.error->code == HttpError::Cancelled)
                ++onOwnQueue;
        });
        ASSERT_TRUE(eventually([&] { return service.requests("GET", "/hang").size() == 2; }));
    }
    EXPECT_EQ(onOwnQueue, 1); // ran before the client's own queue went away
    executor->runUntilIdle();
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, HttpError::Cancelled);
}

// What a client holds, its own wake-up pipe and its connections, is closed on exec: a program
// started meanwhile (by Qt, say) keeps none of it open.
TEST(HttpClientDescriptors, AreAllClosedOnExec) {
    const int listener = listeningSocket(); // connects, never answers
    const auto before = platform::heldDescriptors();
    // The client's descriptors, and whether each is a socket.
    const auto opened = [&] {
        std::map<int, bool> added;
        for (const auto& held : platform::heldDescriptors())
            if (!before.contains(held))
                added[held.fd] = held.target.starts_with("socket:");
        return added;
    };
    {
        HttpClient client;
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(boundPort(listener)) + "/";
        request.idleTimeout = 30s;
        client.send(request, nullptr, [](HttpResult) {});
        // The wake-up pair and the connection.
        ASSERT_TRUE(eventually([&] {
            const auto added = opened();
            return std::count_if(added.begin(), added.end(),
                                 [](const auto& fd) { return fd.second; }) >= 3;
        }));
        for (const auto& [fd, socket] : opened())
            EXPECT_TRUE(platform::isCloseOnExec(fd))
                << fd << ": "
                << std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd));
    }
    ::close(listener);
}
