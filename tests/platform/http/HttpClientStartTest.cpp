// The client at a program's start: the check of an address needs no libcurl, and the set-up
// (loading libcurl) is held while the program shows its first window.

#include "devservice/DevService.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResult;
namespace HttpError = platform::HttpError;

namespace {

bool libcurlLoaded() {
    void* handle = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Addresses and whether the client takes them.
const struct {
    const char* url;
    bool supported;
} addresses[] = {
    {"http://127.0.0.1:8471/v1/projects/p?x=1&y=%20#part", true},
    {"HTTPS://Example.COM", true},
    {"https://[::1]:8443/", true},
    {"https://user:secret@host.example/", true},
    {"https://host.example?query", true},
    {"https://b\xc3\xbc"
     "cher.example/",
     true},
    {"https://host.example/{\"json\":[1]}|^", true},
    {"ftp://127.0.0.1/file", false},
    {"javascript://host.example/", false},
    {"/just/a/path", false},
    {"host.example/path", false},
    {"http:/host.example/", false},
    {"https://", false},
    {"https:///path", false},
    {"https://user@/", false},
    {"https://a@b@host.example/", false},
    {"https://exa mple.com/", false},
    {"https://host.example/a b", false},
    {"https://host.example/\tx", false},
    {"https://host.example/\x7f", false},
    {"https://ho%73t.example/", false},
    {"https://host.example:65536/", false},
    {"https://host.example:8x/", false},
    {"https://host.example:123456/", false},
    {"https://[::1/", false},
    {"https://[]/", false},
    {"https://[::1]x/", false},
    {"https://[fe80::1%25eth0]/", false},
};

TEST(HttpClientAddress, IsReadByTheUrlGrammarWithoutLibcurl) {
    if (libcurlLoaded())
        GTEST_SKIP() << "another test of this process loaded libcurl";
    for (const auto& address : addresses)
        EXPECT_EQ(HttpClient::isSupportedUrl(address.url), address.supported) << address.url;
    EXPECT_FALSE(HttpClient::isSupportedUrl(std::string("https://host.example\0.evil/", 27)));
    EXPECT_FALSE(libcurlLoaded());
}

// What the client takes, libcurl reads as an http or https address with a host too: the check is
// never more lenient than the library that sends.
TEST(HttpClientAddress, TakesNothingThatLibcurlReadsOtherwise) {
    const auto& curl = platform::CurlLibrary::get();
    for (const auto& address : addresses) {
        if (!HttpClient::isSupportedUrl(address.url))
            continue;
        CURLU* parsed = curl.url();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(curl.urlSet(parsed, CURLUPART_URL, address.url, 0), CURLUE_OK) << address.url;
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl.urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl.urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            EXPECT_TRUE(std::string(scheme) == "http" || std::string(scheme) == "https")
                << address.url;
            EXPECT_NE(std::string(host), "") << address.url;
        } else {
            ADD_FAILURE() << address.url << " has no scheme or host for libcurl";
        }
        curl.free(scheme);
        curl.free(host);
        curl.urlCleanup(parsed);
    }
}

// Each test lets the hold go, whatever happened: it holds every client of the process.
class HttpClientSetUpTest : public testing::Test {
protected:
    ~HttpClientSetUpTest() override { HttpClient::releaseSetUp(); }

    HttpRequest hello() {
        service.addRoute({.method = "GET", .path = "/hello", .body = "hi"});
        HttpRequest request;
        request.url = service.url("/hello");
        request.idleTimeout = 10s;
        return request;
    }

    devservice::DevService service;
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
};

TEST_F(HttpClientSetUpTest, RequestsMadeWhileHeldGoOnceReleased) {
    const bool curlBefore = libcurlLoaded();
    HttpClient::holdSetUp(60s);
    HttpClient client;
    std::optional<HttpResult> result;
    client.send(hello(), executor, [&](HttpResult r) { result = std::move(r); });
    std::this_thread::sleep_for(300ms);
    executor->runUntilIdle();
    EXPECT_FALSE(result);
    EXPECT_TRUE(service.requests("GET", "/hello").empty());
    if (!curlBefore) {
        EXPECT_FALSE(libcurlLoaded()) << "loaded while held";
    }

    HttpClient::releaseSetUp();
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s));
    EXPECT_TRUE(result->succeeded()) << (result->error ? result->error->message : "");
    EXPECT_EQ(result->response.body, "hi");
    EXPECT_EQ(service.requests("GET", "/hello").size(), 1u);
}

TEST_F(HttpClientSetUpTest, TheHoldEndsByItselfAfterItsLimit) {
    const auto held = std::chrono::steady_clock::now();
    HttpClient::holdSetUp(400ms);
    HttpClient client;
    std::optional<HttpResult> result;
    client.send(hello(), executor, [&](HttpResult r) { result = std::move(r); });
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - held, 400ms);
    EXPECT_TRUE(result->succeeded()) << (result->error ? result->error->message : "");
}

TEST_F(HttpClientSetUpTest, AClientThatGoesWhileHeldCancelsAtOnce) {
    HttpClient::holdSetUp(60s);
    std::atomic<int> cancelled = 0;
    int calls = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        HttpClient client;
        client.send(hello(), executor, [&](HttpResult r) {
            ++calls;
            if (r.error && r.error->code == HttpError::Cancelled)
                ++cancelled;
        });
        client.send(hello(), nullptr, [&](HttpResult r) {
            if (r.error && r.error->code == HttpError::Cancelled)
                ++cancelled;
        });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "waited for the hold";
    executor->runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(cancelled, 2);
    EXPECT_TRUE(service.requests("GET", "/hello").empty());
}

} // namespace
