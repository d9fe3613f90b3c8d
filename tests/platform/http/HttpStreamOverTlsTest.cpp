#include "devservice/DevService.h"
#include "devservice/TlsFrontEnd.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <set>

using namespace std::chrono_literals;
using devservice::DevService;
using devservice::Response;
using devservice::StreamWriter;
using devservice::TlsFrontEnd;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResult;
using platform::ManualExecutor;

// Through a TLS front end that offers HTTP/2, the client's small requests share one HTTP/2
// connection while an event stream has one of its own over HTTP/1.1. A stream whose reader holds
// its bound stays held (the server is held back) while the small requests go on completing, and
// once the reader catches up - the stream pausing and resuming many times while the small
// requests keep reading their connection - every event arrives, in order.
TEST(HttpStreamOverTls, AHeldStreamKeepsItsBoundWhileOtherRequestsGoOnAndMissesNothing) {
    if (!TlsFrontEnd::available())
        GTEST_SKIP() << "needs nghttpx (Debian's nghttp2-proxy)";
    constexpr std::size_t eventSize = 1 << 20;
    constexpr int count = 160; // more than an HTTP/2 window and libcurl's pause buffer hold
    constexpr std::size_t bound = 4 << 20;
    const auto eventData = [](int n) { return std::string(eventSize, char('a' + n % 26)); };

    DevService backend;
    auto written = std::make_shared<std::atomic<int>>(0);
    backend.addRoute(
        {.method = "GET", .path = "/flood", .handler = [=](const auto&) {
             Response response;
             response.contentType = "text/event-stream";
             response.stream = [=](const StreamWriter& write) {
                 const int n = *written;
                 if (n == count)
                     return false;
                 if (!write("id: " + std::to_string(n) + "\ndata: " + eventData(n) + "\n\n"))
                     return false;
                 ++*written;
                 return true;
             };
             return response;
         }});
    backend.addRoute({.method = "GET", .path = "/small", .body = "small"});
    TlsFrontEnd front({.backendPort = backend.port()});

    auto executor = std::make_shared<ManualExecutor>();
    HttpClient client;
    client.setExtraCaFile(front.caFile());
    int smallDone = 0;
    int smallFailed = 0;
    const auto sendSmall = [&](std::function<void()> then) {
        HttpRequest request;
        request.url = front.baseUrl() + "/small";
        client.send(request, executor, [&, then](HttpResult result) {
            ++smallDone;
            if (!result.succeeded() || result.response.body != "small")
                ++smallFailed;
            if (then)
                then();
        });
    };
    // The connection the small requests share is open before the stream starts.
    sendSmall(nullptr);
    ASSERT_TRUE(executor->runUntil([&] { return smallDone == 1; }, 20s));

    std::vector<platform::EventStreamUpdate> held;
    bool holding = true;
    std::vector<std::string> ids;
    std::size_t received = 0;
    int wrongData = 0;
    std::optional<HttpResult> result;
    platform::HttpStream stream;
    stream.request.url = front.baseUrl() + "/flood";
    stream.maxUnhandled = bound;
    stream.events = [&](platform::EventStreamUpdate update) {
        for (const auto& event : update.events) {
            wrongData += event.data != eventData(int(ids.size()));
            ids.push_back(event.lastEventId);
            received += event.data.size();
        }
        if (holding)
            held.push_back(std::move(update));
    };
    client.stream(std::move(stream), executor, [&](HttpResult r) { result = std::move(r); });

    ASSERT_TRUE(executor->runUntil([&] { return received + eventSize >= bound || result; }, 20s));
    ASSERT_FALSE(result) << "the stream ended while held";
    for (int n = 0; n < 10; ++n) {
        const int before = smallDone;
        sendSmall(nullptr);
        ASSERT_TRUE(executor->runUntil([&] { return smallDone > before; }, 20s)) << n;
    }
    EXPECT_EQ(smallFailed, 0) << "a request beside the held stream failed";
    EXPECT_LE(received, bound + eventSize) << "read on while the reader held the bound";
    EXPECT_LT(*written, count);
    EXPECT_FALSE(result);

    // The reader catches up while small requests keep going, one after another.
    holding = false;
    held.clear();
    std::function<void()> again = [&] {
        if (!result)
            sendSmall(again);
    };
    sendSmall(again);
    ASSERT_TRUE(executor->runUntil([&] { return result.has_value(); }, 120s));
    EXPECT_FALSE(result->error) << result->error->message << " after " << ids.size() << " events";
    EXPECT_EQ(result->response.status, 200);
    ASSERT_EQ(ids.size(), std::size_t(count));
    for (int n = 0; n < count; ++n)
        EXPECT_EQ(ids[n], std::to_string(n));
    EXPECT_EQ(wrongData, 0);
    EXPECT_EQ(smallFailed, 0);
    ASSERT_TRUE(executor->runUntil([&] { return smallDone > 12; }, 20s));

    // What the front end saw: the small requests over HTTP/2 on one connection, the stream over
    // HTTP/1.1 on another.
    std::set<int> smallPorts;
    std::optional<TlsFrontEnd::Served> flood;
    for (const auto& entry : front.served()) {
        if (entry.path == "/small") {
            EXPECT_EQ(entry.protocol, "h2");
            smallPorts.insert(entry.clientPort);
        } else if (entry.path == "/flood") {
            flood = entry;
        }
    }
    ASSERT_TRUE(flood) << "the front end logged no stream";
    EXPECT_EQ(flood->protocol, "http/1.1");
    EXPECT_EQ(smallPorts.size(), 1u);
    EXPECT_FALSE(smallPorts.count(flood->clientPort));
}
