#include "devservice/DevService.h"
#include "devservice/TlsFrontEnd.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

using namespace std::chrono_literals;
using devservice::DevService;
using devservice::TlsFrontEnd;
using platform::HttpClient;
using platform::HttpRequest;
using platform::HttpResult;
using platform::ManualExecutor;
namespace HttpError = platform::HttpError;

namespace {

// The requests at once, each to `url`, through `client`; their results in order.
std::vector<HttpResult> sendAll(HttpClient& client, const std::string& url, int count) {
    const auto executor = std::make_shared<ManualExecutor>();
    std::vector<std::optional<HttpResult>> results(static_cast<std::size_t>(count));
    for (auto& slot : results) {
        HttpRequest request;
        request.url = url;
        client.send(request, executor, [&slot](HttpResult result) { slot = std::move(result); });
    }
    EXPECT_TRUE(executor->runUntil(
        [&] { return std::ranges::all_of(results, [](const auto& r) { return r.has_value(); }); },
        30s));
    std::vector<HttpResult> done;
    for (auto& slot : results)
        done.push_back(slot.value_or(HttpResult{}));
    return done;
}

} // namespace

// A client told of a front end's CA reaches it over the protocol it offers first, and its
// requests share one connection, as in production - also those started together before it is
// up; a client not told of it is refused, so verification stays on and the trust stays with the
// client that was given it.
TEST(HttpClientExtraCa, AClientTrustsItsCaAndSharesItsConnections) {
    DevService service;
    for (const bool http2 : {true, false}) {
        SCOPED_TRACE(http2 ? "h2" : "http/1.1");
        TlsFrontEnd front({.backendPort = service.port(), .http2 = http2});
        const std::string url = front.baseUrl() + "/bpc//config/api_urls_v3.json";

        HttpClient trusting;
        trusting.setExtraCaFile(front.caFile());
        // Four at once before any connection is up, then four more once it is.
        for (const int count : {4, 4})
            for (const auto& result : sendAll(trusting, url, count)) {
                ASSERT_TRUE(result.succeeded()) << result.error->message << front.errors();
                EXPECT_EQ(result.response.status, 200);
            }

        HttpClient other;
        const auto refused = sendAll(other, url, 1).front();
        ASSERT_FALSE(refused.succeeded());
        EXPECT_EQ(refused.error->code, HttpError::SecureConnectionFailed) << refused.error->message;

        const auto served = front.served();
        ASSERT_EQ(served.size(), 8u) << front.errors();
        for (const auto& entry : served) {
            EXPECT_EQ(entry.protocol, http2 ? "h2" : "http/1.1");
            EXPECT_EQ(entry.status, 200);
        }
        // HTTP/2 carries all of them on one connection; HTTP/1.1 needs more.
        std::set<int> connections;
        for (const auto& entry : served)
            connections.insert(entry.clientPort);
        if (http2)
            EXPECT_EQ(connections.size(), 1u);
        else
            EXPECT_GT(connections.size(), 1u);
    }
}
