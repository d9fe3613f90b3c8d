// The client at a program's start: the check of an address needs no libcurl (and takes nothing
// libcurl reads otherwise), and the set-up (loading libcurl) is held while the program shows its
// first window.

#include "devservice/DevService.h"
#include "devservice/RawHttpCapture.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/CurlLibrary.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/http/WebAddress.h"
#include "tests/support/ProxyVariables.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Hosts that libcurl would turn into others: international names whose characters libidn2 maps
// onto a space (NBSP, U+3000), '/', '@' and ':' (fullwidth), and numbers read as 127.0.0.1.
const std::vector<std::string> becomeOthers = {"https://ex\u00a0ample.com/",
                                               "https://ex\u3000ample.com/",
                                               "https://evil.example\uff0fx.example/",
                                               "https://user\uff20evil.example/",
                                               "https://evil.example\uff1a80/",
                                               "http://0x7f.1:9/",
                                               "http://2130706433:9/"};

// An address, whether the client takes it, and whether libcurl's own parse (with the flags its
// transfers read an address with) takes it as an http or https address.
struct AddressCase {
    std::string url;
    bool taken;
    bool libcurlTakes;
};

std::vector<AddressCase> addressCases() {
    const std::string label(63, 'a');
    const std::string longestName = label + "." + label + "." + label + "." + std::string(61, 'b');
    std::vector<AddressCase> cases;
    for (const auto& url : becomeOthers)
        cases.push_back({url, false, true});
    std::vector<AddressCase> more = {
        // Taken, as libcurl takes them.
        {"http://127.0.0.1:8471/v1/projects/p?x=1&y=%20#part", true, true},
        {"HTTPS://Example.COM", true, true},
        {"https://[::1]:8443/", true, true},
        {"https://[0000:0:0::1]/", true, true},
        {"https://[::ffff:1.2.3.4]/", true, true},
        {"https://[1:2:3:4:5:6:7::]/", true, true},
        {"https://user:secret@host.example/", true, true},
        {"https://host.example?query", true, true},
        {"https://host.example/{\"json\":[1]}|^", true, true},
        {"https://h.example/#@evil.example", true, true},
        {"https://xn--bcher-kva.example/", true, true},
        {"https://host.example./", true, true},
        {"https://0x1.example/", true, true},
        {"http://0.0.0.0/", true, true},
        {"http://host:000080/", true, true},
        {"http://host:00000000000000065535/", true, true},
        {"http://host:/", true, true},
        {"https://" + longestName + "/", true, true},
        {"https://" + longestName + "./", true, true},
        // Refused, as libcurl refuses them.
        {"ftp://127.0.0.1/file", false, false},
        {"javascript://host.example/", false, false},
        {"/just/a/path", false, false},
        {"https://", false, false},
        {"https://user@/", false, false},
        {"https://a@b@host.example/", false, false},
        {"https://exa mple.com/", false, false},
        {"https://host.example/a b", false, false},
        {"https://host.example/\tx", false, false},
        {"https://host.example/\x7f", false, false},
        {"https://host.example:65536/", false, false},
        {"https://host.example:8x/", false, false},
        {"https://host.example:+80/", false, false},
        {"https://host.example:123456/", false, false},
        {"https://a\\b/", false, false},
        {"https://a!b/", false, false},
        {"https://[::1/", false, false},
        {"https://[]/", false, false},
        {"https://[::1]x/", false, false},
        {"http://[:]/", false, false},
        {"http://[1.2.3.4]/", false, false},
        {"http://[:::::::]/", false, false},
        {"http://[1:2:3:4:5:6:7:8:9]/", false, false},
        {"http://[1:2:3:4::5:6:7:8]/", false, false},
        {"http://[abcde::1]/", false, false},
        {"http://[::00001]/", false, false},
        {"http://[v1.x]/", false, false},
        // Refused, though libcurl's parse takes them: (besides those above) a host that becomes
        // another (an international name, a number that is not dotted decimal, a percent escape,
        // a zone), characters DNS names do not have, names longer than DNS allows, port 0, and
        // forms the grammar has otherwise.
        {"https://b\xc3\xbc"
         "cher.example/",
         false, true},
        {"http://127.1/", false, true},
        {"http://0x7f.1/", false, true},
        {"http://2130706433/", false, true},
        {"http://010.0.0.1/", false, true},
        {"http://1.2.3/", false, true},
        {"http://1.2.3.4./", false, true},
        {"http://1.2.3.256/", false, true},
        {"http://4294967296/", false, true},
        {"https://a.0x1/", false, true},
        {"https://ho%73t.example/", false, true},
        {"https://[fe80::1%25eth0]/", false, true},
        {"https://exa_mple.com/", false, true},
        {"https://exa~mple.com/", false, true},
        {"https://a|b/", false, true},
        {"http://a..b/", false, true},
        {"http://.a/", false, true},
        {"https://" + label + "a.example/", false, true},
        {"https://" + longestName + "b/", false, true},
        {"https://" + std::string(70000, 'a') + "/", false, true},
        {"http://host:0/", false, true},
        {"http://[::1]:0/", false, true},
        {"https://u[s@host.example/", false, true},
        {"https:///path", false, true},
        {"http:/host.example/", false, true},
        {"host.example/path", false, true},
    };
    cases.insert(cases.end(), more.begin(), more.end());
    return cases;
}

// What libcurl's parse reads: its scheme, host and port.
struct CurlReading {
    std::string scheme;
    std::string host;
    std::optional<std::uint16_t> port;
};

// The flags with which libcurl reads a transfer's address.
constexpr unsigned int transferUrlFlags = CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME;

std::optional<CurlReading> curlReading(const platform::CurlLibrary& curl, const std::string& url) {
    const std::unique_ptr<CURLU, decltype(curl.urlCleanup)> parsed(curl.url(), curl.urlCleanup);
    if (!parsed || curl.urlSet(parsed.get(), CURLUPART_URL, url.c_str(), transferUrlFlags))
        return std::nullopt;
    const auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* text = nullptr;
        if (curl.urlGet(parsed.get(), which, &text, 0) != CURLUE_OK)
            return std::nullopt;
        std::string value(text);
        curl.free(text);
        return value;
    };
    const auto scheme = part(CURLUPART_SCHEME);
    const auto host = part(CURLUPART_HOST);
    if (!scheme || (*scheme != "http" && *scheme != "https") || !host)
        return std::nullopt;
    const auto port = part(CURLUPART_PORT);
    return CurlReading{*scheme, *host,
                       port ? std::optional<std::uint16_t>(std::stoi(*port)) : std::nullopt};
}

// Whether libcurl's host is the one read: the same text, or the same IPv6 address.
bool sameHost(const std::string& curlHost, const platform::WebAddress& read) {
    if (!read.ipv6)
        return curlHost == read.host;
    in6_addr ours{};
    in6_addr theirs{};
    return curlHost.size() > 2 &&
           ::inet_pton(AF_INET6, curlHost.substr(1, curlHost.size() - 2).c_str(), &theirs) == 1 &&
           ::inet_pton(AF_INET6, read.host.c_str(), &ours) == 1 &&
           std::memcmp(&ours, &theirs, sizeof ours) == 0;
}

// The check reads an address by the grammar, without loading libcurl; whatever it takes, libcurl
// reads as the same scheme, host and port.
TEST(HttpClientAddress, IsReadWithoutLibcurlAndNeverTakesMoreThanLibcurl) {
    const bool loadedBefore = libcurlLoaded();
    const auto cases = addressCases();
    std::vector<platform::WebAddress> read;
    for (const auto& c : cases) {
        read.push_back(platform::WebAddress::read(c.url));
        EXPECT_EQ(HttpClient::isSupportedUrl(c.url), c.taken) << c.url;
        if (read.back().problem) {
            EXPECT_EQ(read.back().problem->find('\n'), std::string::npos) << c.url;
            const bool ascii = std::all_of(c.url.begin(), c.url.end(),
                                           [](char b) { return (unsigned char)b < 0x80; });
            EXPECT_EQ(read.back().problem->find("not ASCII") == std::string::npos, ascii)
                << *read.back().problem;
        }
    }
    EXPECT_FALSE(HttpClient::isSupportedUrl(std::string("https://host.example\0.evil/", 27)));
    if (!loadedBefore) {
        EXPECT_FALSE(libcurlLoaded());
    }

    const auto& curl = platform::CurlLibrary::get();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        const auto theirs = curlReading(curl, c.url);
        EXPECT_EQ(theirs.has_value(), c.libcurlTakes) << c.url.substr(0, 100);
        if (!c.taken || !theirs)
            continue;
        EXPECT_EQ(theirs->scheme, read[i].scheme) << c.url;
        EXPECT_TRUE(sameHost(theirs->host, read[i]))
            << c.url << ": libcurl reads the host " << theirs->host;
        EXPECT_EQ(theirs->port, read[i].port) << c.url;
    }
}

// A proxy that refuses every request it is asked to pass on.
constexpr const char* refusingProxy =
    "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The first line of each request ("CONNECT host:443 HTTP/1.1", "GET http://host/ HTTP/1.1").
std::vector<std::string> requestLines(const std::vector<std::string>& requests) {
    std::vector<std::string> lines;
    for (const auto& request : requests)
        lines.push_back(request.substr(0, request.find("\r\n")));
    return lines;
}

// A host that libcurl would turn into another is refused before anything is sent: a proxy that
// records every request sees none for it, and does see the request to a plain name after them.
TEST(HttpClientAddress, AHostThatWouldBecomeAnotherReachesNoOne) {
    // A UTF-8 locale, as the program runs in (libcurl reads international names in the locale's
    // character set), set before any thread of the test starts.
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(std::setlocale(LC_CTYPE, "C.UTF-8"));
    const std::shared_ptr<void> restoreLocale(
        nullptr, [&locale](void*) { std::setlocale(LC_CTYPE, locale.c_str()); });
    devservice::RawHttpCapture proxy(refusingProxy);
    const testsupport::ProxyVariables routing(proxy.url(""), "");
    HttpClient client;
    const auto executor = std::make_shared<platform::ManualExecutor>();
    const auto send = [&](const std::string& url) {
        HttpRequest request;
        request.url = url;
        request.idleTimeout = 10s;
        std::optional<HttpResult> result;
        client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); }, 20s)) << url;
        return result.value_or(HttpResult{});
    };
    for (const auto& url : becomeOthers) {
        const auto result = send(url);
        EXPECT_EQ(result.error ? result.error->code : 0, HttpError::BadUrl) << url;
    }
    EXPECT_EQ(requestLines(proxy.requests()), std::vector<std::string>{});

    send("http://proxy-check.invalid/");
    EXPECT_EQ(requestLines(proxy.requests(1)),
              std::vector<std::string>{"GET http://proxy-check.invalid/ HTTP/1.1"});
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
