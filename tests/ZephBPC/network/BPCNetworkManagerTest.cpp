/*
 * Checks BPCNetworkManager's request operations against local servers: the bytes they send, the
 * errors they give for input that cannot be sent, and the limits they put on replies. Transport
 * tests go through run(), which starts one operation and drives the executor until the completion
 * has come. A raw capture server shows requests byte for byte, while the fixture's service plays
 * routes with a chosen status, body and pacing. A test that needs other limits replaces the
 * fixture's context before it calls run(), which passes on whatever context is current. The path
 * segment test at the end needs neither fixture nor server.
 */
#include "ZephBPC/network/BPCNetworkManager.h"
#include "NetworkTestSupport.h"
#include "devservice/RawHttpCapture.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"

#include <map>

using namespace networktest;
using platform::json::Json;
using zephbpc::BPCNetworkManager;

namespace {

using Operation = void (*)(const zephbpc::BPCNetworkContext&, const std::string&,
                           const std::optional<Json>&, const std::optional<Json>&,
                           BPCNetworkManager::Completion);

class BPCNetworkManagerTest : public NetworkTest {
protected:
    // Runs one transport operation; the completion must come later, on the executor, once.
    platform::HttpResult run(Operation operation, const std::string& url,
                             const std::optional<Json>& parameters,
                             const std::optional<Json>& headers) {
        int calls = 0;
        platform::HttpResult result;
        operation(*context, url, parameters, headers, [&](platform::HttpResult r) {
            EXPECT_TRUE(executor->isCurrent());
            ++calls;
            result = std::move(r);
        });
        // Checked before the executor is driven, so a completion called from inside the operation
        // would already have been counted here.
        EXPECT_EQ(calls, 0) << "answered before the operation returned";
        EXPECT_TRUE(executor->runUntil([&] { return calls > 0; }, 20s));
        // runUntil stops at the first completion. The pause and the second drain give a duplicate
        // time to arrive; without them the count would show at least one call, not exactly one.
        std::this_thread::sleep_for(20ms);
        executor->runUntilIdle();
        EXPECT_EQ(calls, 1);
        return result;
    }
};

// Comparing whole requests makes an added, missing or reordered header fail the row, as well as a
// wrong body.
TEST_F(BPCNetworkManagerTest, SendsExactlyWhatTheMethodAndMapsSay) {
    devservice::RawHttpCapture capture;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(capture.port()) + "\r\n";
    // Written without spaces, {"k":"v"} takes 1 + 3 + 1 + 3 + 1 = 9 bytes, the Content-Length in
    // the rows that send a body.
    const Json params = {{"k", "v"}};
    struct Case {
        Operation operation;
        std::optional<Json> parameters;
        std::optional<Json> headers;
        std::string expected; // the whole request, byte for byte
    };
    // Parameters become a body for POST and also for HEAD, as the last row shows.
    const std::vector<Case> cases = {
        // A GET ignores its parameters: no body, no query.
        {&BPCNetworkManager::createGetRequest, params, Json{{"X-AccessToken", "t0k en/+="}},
         "GET /a HTTP/1.1\r\n" + host + "X-AccessToken: t0k en/+=\r\n\r\n"},
        // A header map with a value that is not text is dropped as a whole.
        {&BPCNetworkManager::createGetRequest, std::nullopt, Json{{"A", "1"}, {"B", 2}},
         "GET /a HTTP/1.1\r\n" + host + "\r\n"},
        // No content type of its own for a JSON body.
        {&BPCNetworkManager::createPostRequest, params, std::nullopt,
         "POST /a HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\n{\"k\":\"v\"}"},
        {&BPCNetworkManager::createHeadRequest, std::nullopt, std::nullopt,
         "HEAD /a HTTP/1.1\r\n" + host + "\r\n"},
        {&BPCNetworkManager::createHeadRequest, params, Json{{"X", "y"}},
         "HEAD /a HTTP/1.1\r\n" + host + "X: y\r\nContent-Length: 9\r\n\r\n{\"k\":\"v\"}"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto result =
            run(cases[i].operation, capture.url("/a"), cases[i].parameters, cases[i].headers);
        ASSERT_TRUE(result.succeeded()) << result.error->message;
        EXPECT_EQ(result.response.status, 204);
        // All rows share one capture, which keeps the earlier requests. Row 2 therefore finds 3 of
        // them and reads its own at raw[2]; one more than that would mean a row sent twice.
        const auto raw = capture.requests(i + 1);
        ASSERT_EQ(raw.size(), i + 1);
        // Besides the maps' fields, the codings it decodes, as the platform's transport adds.
        const auto [request, encodings] = withoutAcceptEncoding(raw[i]);
        EXPECT_EQ(request, cases[i].expected);
        // Only gzip is required, so a transport that offers further codings still passes.
        EXPECT_NE(encodings.find("gzip"), std::string::npos) << raw[i];
    }
}

// A refusal takes the same way back as a reply: run() also checks here that the error comes later,
// on the executor and once.
TEST_F(BPCNetworkManagerTest, RefusesWhatCannotBeSentAndSendsNothing) {
    devservice::RawHttpCapture capture;
    struct Case {
        Operation operation;
        std::string url;
        std::optional<Json> parameters;
        std::optional<Json> headers;
        std::int64_t code;
        std::string domain;
    };
    // URL faults give 4002: empty, without a scheme, or with a scheme other than HTTP. POST gives
    // 4007 without parameters, and also for "\xff", which is not UTF-8 and so has no JSON form.
    // Header text that would break the request gives the transport's own BadUrl: a line break
    // would start a second field, and a control byte or a name with a space is not allowed in one.
    // Compare the number as a header value in the test above, which drops the map but still sends
    // the request.
    const std::vector<Case> cases = {
        {&BPCNetworkManager::createGetRequest, "", std::nullopt, std::nullopt, 4002,
         "ZephException"},
        {&BPCNetworkManager::createGetRequest, "bpc/v3/reseller/inventory", std::nullopt,
         std::nullopt, 4002, "ZephException"},
        {&BPCNetworkManager::createHeadRequest, "ftp://127.0.0.1/a", std::nullopt, std::nullopt,
         4002, "ZephException"},
        {&BPCNetworkManager::createPostRequest, capture.url("/a"), std::nullopt, std::nullopt, 4007,
         "ZephException"},
        {&BPCNetworkManager::createPostRequest, capture.url("/a"), Json{{"k", "\xff"}},
         std::nullopt, 4007, "ZephException"},
        {&BPCNetworkManager::createGetRequest, capture.url("/a"), std::nullopt,
         Json{{"X-AccessToken", "a\r\nInjected: 1"}}, platform::HttpError::BadUrl,
         platform::HttpError::domain},
        {&BPCNetworkManager::createGetRequest, capture.url("/a"), std::nullopt,
         Json{{"X-AccessToken", std::string("a\x01", 2)}}, platform::HttpError::BadUrl,
         platform::HttpError::domain},
        {&BPCNetworkManager::createGetRequest, capture.url("/a"), std::nullopt,
         Json{{"Bad Name", "v"}}, platform::HttpError::BadUrl, platform::HttpError::domain},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const auto result =
            run(cases[i].operation, cases[i].url, cases[i].parameters, cases[i].headers);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.error->code, cases[i].code);
        EXPECT_EQ(result.error->domain, cases[i].domain);
        const std::map<std::int64_t, std::string> messages = {{4002, "Url Not Found"},
                                                              {4007, "Parameter Encoding Failed"}};
        // The BadUrl rows have no entry in the map, so only their code and domain are checked.
        if (const auto it = messages.find(cases[i].code); it != messages.end()) {
            EXPECT_EQ(result.error->message, it->second);
        }
    }
    // Looked at once, after the last row, with 100 ms for a late request to show up. The last five
    // rows point at this capture, so a request they let through would land here.
    EXPECT_TRUE(capture.requests(0, 100ms).empty());
}

// An HTTP error status is not a transport error: the caller gets status and body and has to judge
// them itself.
TEST_F(BPCNetworkManagerTest, AnyStatusIsAResponse) {
    service.addRoute({.method = "GET", .path = "/teapot", .status = 418, .body = "short"});
    const auto result = run(&BPCNetworkManager::createGetRequest, service.url("/teapot"),
                            std::nullopt, std::nullopt);
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(result.response.status, 418);
    EXPECT_EQ(result.response.body, "short");
}

TEST_F(BPCNetworkManagerTest, RepliesComeCompressedAndTheCapCountsThemDecoded) {
    // 2 MiB of JSON, a few kilobytes compressed: an endless reply of the same kind would take
    // little of the link and all of the memory.
    const std::string json = "{\"x\": \"" + std::string(2 << 20, 'a') + "\"}";
    service.addRoute({.method = "GET", .path = "/large", .body = json});
    struct Case {
        std::size_t cap;
        bool taken;
    };
    // The decoded body is 2,097,152 letters plus 9 other characters, which lies between the two
    // caps, while its compressed form is below both. The failure at 1 MiB can therefore only come
    // from counting decoded bytes.
    for (const Case c : {Case{4 << 20, true}, Case{1 << 20, false}}) {
        SCOPED_TRACE(c.cap);
        // Starting from the current options changes the cap alone and keeps the rest of the
        // fixture's setup.
        auto options = context->options();
        options.maxReplySize = c.cap;
        context = std::make_shared<zephbpc::BPCNetworkContext>(options);
        const auto result = run(&BPCNetworkManager::createGetRequest, service.url("/large"),
                                std::nullopt, std::nullopt);
        if (!c.taken) {
            ASSERT_TRUE(result.error);
            EXPECT_EQ(result.error->code, platform::HttpError::DataLengthExceedsMaximum);
            continue;
        }
        ASSERT_TRUE(result.succeeded()) << result.error->message;
        // The field stays on the reply although the body is already decoded, so it must not be
        // taken as a sign that decoding is still to be done. Here it proves that the reply did
        // travel compressed.
        EXPECT_TRUE(result.response.headers.contains("Content-Encoding"));
        EXPECT_EQ(result.response.body, json);
    }
}

// At this pace 600 bytes take 60 s, longer than the 20 s run() waits, so the completion has to
// come from the time limit and not from the end of the body. A limit on silence alone would not
// act, since a byte arrives well within each second.
TEST_F(BPCNetworkManagerTest, AReplySlowerThanTheLowSpeedRuleEnds) {
    // A byte per 100 ms: never silent, far below the context's pace.
    service.addRoute({.method = "GET", .path = "/trickle", .body = std::string(600, 't')});
    service.setFault("GET", "/trickle", {.pacing = 100ms, .pacingChunk = 1});
    auto options = context->options();
    options.requestTimeout = 1s;
    context = std::make_shared<zephbpc::BPCNetworkContext>(options);
    const auto result = run(&BPCNetworkManager::createGetRequest, service.url("/trickle"),
                            std::nullopt, std::nullopt);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, platform::HttpError::TimedOut);
}

// Letters, digits and - _ . ~ stay, and other bytes become %XX. "." and ".." are refused because
// they would move the path even when encoded, while "..." is an ordinary name. An empty value
// gives an empty segment, which differs from a refusal. In a list, one refused part refuses the
// whole list.
TEST(BPCNetworkManagerPathTest, OutsideValuesBecomeOneSegment) {
    EXPECT_EQ(BPCNetworkManager::pathSegment("velmora-dev_1.x~"), "velmora-dev_1.x~");
    EXPECT_EQ(BPCNetworkManager::pathSegment("a/b?c#d e"), "a%2Fb%3Fc%23d%20e");
    EXPECT_EQ(BPCNetworkManager::pathSegment(""), "");
    EXPECT_FALSE(BPCNetworkManager::pathSegment("."));
    EXPECT_FALSE(BPCNetworkManager::pathSegment(".."));
    EXPECT_EQ(BPCNetworkManager::pathSegment("..."), "...");
    EXPECT_FALSE(BPCNetworkManager::pathSegments({"a", "..", "b"}));
    EXPECT_EQ(BPCNetworkManager::pathSegments({"a b", "", "c"}),
              (std::vector<std::string>{"a%20b", "", "c"}));
}

} // namespace
