/*
 * Checks the cloud document routes by sending HTTP requests to a service running in the test, then
 * comparing the answers with what the service's own CloudDocuments object holds. The fixture
 * starts that service, signs in once and keeps the session that reads and listen streams present
 * as a bearer token. Answers and stream pieces arrive through callbacks on a manually driven
 * executor, so a test makes progress only while it runs that executor. The tests cover loading
 * from a folder, signing in, listening for changes, which bodies are accepted, and the limit on
 * stored size.
 */
#include "devservice/DevService.h"
#include "devservice/routes/CloudDocuments.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/EventStreamParser.h"
#include "platform/http/HttpClient.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using devservice::CloudDocuments;
using devservice::DevService;
using platform::HttpMethod;
using platform::HttpResult;
using platform::json::Json;

namespace {

// Everything passed to call() or firstEvent() is appended to this prefix; a route outside it needs
// its URL built by hand, as the account gateway's does below.
const std::string base = "/cloud/v1/projects/velmora-dev";

class CloudRoutesTest : public testing::Test {
protected:
    // Has to run before any other helper, since both the service and the session come from here.
    // It is not done in SetUp because a test may first need to prepare options, such as a data
    // folder.
    void start(DevService::Options options = {}) {
        service = std::make_unique<DevService>(std::move(options));
        session = *cloud().signIn(cloud().issueCustomToken("u"));
    }

    // Gives the same object the routes work on, so a test can change documents without a request,
    // or confirm that a request really changed them.
    CloudDocuments& cloud() { return service->state<CloudDocuments>(); }

    // Sends one request and runs the executor until its answer arrives, so callers can treat it as
    // synchronous. On a timeout the expectation fails and an empty result comes back, which lets
    // the test go on to report its other checks. With signedIn false no Authorization header is
    // sent at all.
    HttpResult call(HttpMethod method, const std::string& path, bool signedIn = true,
                    std::optional<std::string> body = std::nullopt) {
        platform::HttpRequest request;
        request.method = method;
        request.url = service->url(base + path);
        request.body = std::move(body);
        if (signedIn)
            request.headers.push_back({"Authorization", "Bearer " + session});
        std::optional<HttpResult> result;
        client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
        EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); },
                                       testsupport::scaledForSanitizer(10s)));
        return result ? *result : HttpResult{};
    }

    // The data of the first event of a listen stream on `target`.
    Json firstEvent(const std::string& target) {
        struct State {
            platform::EventStreamParser parser;
            std::optional<Json> data;
            bool ended = false;
        };
        // Shared with both callbacks, so it stays alive for as long as the client holds either of
        // them.
        auto state = std::make_shared<State>();
        platform::HttpStream stream;
        stream.request.url = service->url(base + "/listen/" + target);
        stream.request.headers = {{"Authorization", "Bearer " + session}};
        // A piece need not end where an event ends, so the parser is kept between calls. Events
        // after the first are parsed but ignored.
        stream.data = [state](std::string piece) {
            for (auto& event : state->parser.feed(piece))
                if (!state->data)
                    state->data = platform::json::parse(event.data);
        };
        const auto id =
            client.stream(stream, executor, [state](HttpResult) { state->ended = true; });
        EXPECT_TRUE(executor->runUntil([&] { return state->data.has_value(); }, 10s));
        // Cancelling also leads to the completion callback; waiting for it means the stream is
        // over before the caller sends anything else.
        client.cancel(id);
        EXPECT_TRUE(executor->runUntil([&] { return state->ended; }, 10s));
        return state->data.value_or(Json());
    }

    // Members are destroyed in reverse order, so the client goes before the service it talks to.
    std::unique_ptr<DevService> service;
    std::string session;
    platform::HttpClient client;
    std::shared_ptr<platform::ManualExecutor> executor = std::make_shared<platform::ManualExecutor>();
};

} // namespace

TEST_F(CloudRoutesTest, ServesTheDocumentsOfItsDataFolderToSignedInClients) {
    testsupport::TempDir data;
    std::filesystem::create_directories(data.path() / "cloud" / "nc_mac");
    std::ofstream(data.path() / "cloud" / "nc_mac" / "a.json")
        << R"({"fields": {"title": {"string": "A"}}})";
    // Not valid JSON: the service must still start, and the collection read below must count only
    // a.json.
    std::ofstream(data.path() / "cloud" / "nc_mac" / "broken.json") << "{";
    std::ofstream(data.path() / "cloud" / "odd.json") << R"({"fields": {}})"; // a collection path
    DevService::Options options;
    options.dataDir = data.path();
    // Started only now, so that the files already exist whenever the service reads the folder.
    start(options);

    const auto document = call(HttpMethod::Get, "/documents/nc_mac/a");
    ASSERT_EQ(document.response.status, 200);
    const auto json = platform::json::parse(document.response.body);
    EXPECT_EQ(json["name"], "nc_mac/a");
    EXPECT_EQ(json["fields"]["title"]["string"], "A");
    EXPECT_TRUE(json["update_time"]["seconds"].is_number_integer());
    const auto collection = platform::json::parse(call(HttpMethod::Get, "/documents/nc_mac").response.body);
    EXPECT_EQ(collection["documents"].size(), 1u);

    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/a", false).response.status, 401);
    // The encoded segment decodes to "..", and the expected answer is 400, a malformed id, rather
    // than the 404 of a document that does not exist.
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/%2E%2E").response.status, 400);
    // Decodes to "a/b": an encoded slash must not turn one id into two path segments.
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/a%2Fb").response.status, 400);
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/none").response.status, 404);
    // Reads need a session, as the 401 above shows, but writes and removals are accepted without
    // one.
    EXPECT_EQ(call(HttpMethod::Put, "/documents/nc_mac/b", false, R"({"fields": {}})").response.status,
              200);
    EXPECT_TRUE(cloud().document("nc_mac/b"));
    EXPECT_EQ(call(HttpMethod::Delete, "/documents/nc_mac/b", false).response.status, 200);
    EXPECT_FALSE(cloud().document("nc_mac/b"));
}

TEST_F(CloudRoutesTest, AFreshDemoFolderIsWrittenAndLoaded) {
    start();
    testsupport::TempDir data;
    // The "cloud" folder does not exist yet, which is what makes it fresh. The checks below look
    // at both sides: the file on disk and the collections in memory.
    cloud().useFolder(data.path() / "cloud");
    EXPECT_TRUE(std::filesystem::exists(data.path() / "cloud" / "reasons_dislike" / "mac.json"));
    EXPECT_EQ(cloud().collection("troubleshoot_mac").size(), 3u);
    EXPECT_EQ(cloud().collection("nc_mac").size(), 1u);
    EXPECT_TRUE(cloud().document("reasons_dislike/mac").value()["fields"].contains("reasons"));
    // The account gateway hands out a token this database accepts.
    const auto reply = platform::json::parse(
        [&] {
            platform::HttpRequest request;
            request.method = HttpMethod::Post;
            request.url = service->url("/account/user/firestoretoken");
            std::optional<HttpResult> result;
            client.send(request, executor, [&](HttpResult r) { result = std::move(r); });
            EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); },
                                       testsupport::scaledForSanitizer(10s)));
            return result->response.body;
        }());
    EXPECT_TRUE(cloud().signIn(reply["body"]["token"].get<std::string>()));
    // So is the cloud token that the account server's login answers with.
    EXPECT_TRUE(cloud().signIn("demo-cloud-token"));
    // Without this refusal, the two accepted tokens above would prove nothing.
    EXPECT_FALSE(cloud().signIn("made-up-token"));
}

TEST_F(CloudRoutesTest, AListenStreamSendsTheStateThenEachChange) {
    start();
    // Stored before listening, so the first event has exactly one document to report.
    cloud().setDocument("nc_mac/a", Json::object());
    std::vector<platform::ServerSentEvent> events;
    platform::EventStreamParser parser;
    platform::HttpStream stream;
    stream.request.url = service->url(base + "/listen/nc_mac");
    stream.request.headers = {{"Authorization", "Bearer " + session}};
    stream.data = [&](std::string piece) {
        for (auto& event : parser.feed(piece))
            events.push_back(event);
    };
    const auto id = client.stream(stream, executor, [](HttpResult) {});
    // The changes must wait for this event: made earlier, they could already be part of the
    // initial state and never arrive as changes.
    ASSERT_TRUE(executor->runUntil([&] { return events.size() == 1; }, 10s));
    EXPECT_EQ(events[0].type, "state");
    EXPECT_EQ(parser.retry(), 1000ms);
    EXPECT_EQ(platform::json::parse(events[0].data)["documents"].size(), 1u);

    // One removal and one write inside the collection listened to, then a write to another
    // collection that must not be reported; counting it would make two documents instead of one.
    cloud().removeDocument("nc_mac/a");
    cloud().setDocument("nc_mac/b", Json::object());
    cloud().setDocument("other/c", Json::object());
    ASSERT_TRUE(executor->runUntil(
        [&] {
            // The condition runs many times, so it counts afresh from event 1, after the state.
            // Summing allows for either grouping: one event carrying both changes, or two carrying
            // 1 removed and 0 documents, then 0 and 1.
            std::size_t removed = 0, documents = 0;
            for (std::size_t i = 1; i < events.size(); ++i) {
                const auto data = platform::json::parse(events[i].data);
                EXPECT_EQ(events[i].type, "changes");
                removed += data["removed"].size();
                documents += data["documents"].size();
            }
            return removed == 1 && documents == 1;
        },
        10s));
    client.cancel(id);
    // The server notices at its next keep-alive write.
    for (int i = 0; i < 500 && cloud().openStreams() > 0; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(cloud().openStreams(), 0u);
}

// A written document is kept as the compact text of its fields, however they were spelled: the
// read, the listen stream (one line of data) and the service's own copy give back what was sent.
// A body that is not an object with "fields" is refused, and so is a write past the documents'
// 32 MiB, until a removal makes room.
TEST_F(CloudRoutesTest, KeepsAWrittenDocumentAsTheTextOfItsFields) {
    start();
    // In turn: layout whitespace around an escaped line break, string escapes with a surrogate
    // pair, numbers at the limits of 64 bits, a repeated "fields" whose last value counts, and a
    // "fields" that is not an object, since only its presence is required.
    const std::vector<std::string> kept = {
        "{\n  \"fields\": {\n    \"title\": {\"string\": \"two\\nlines\"}\n  }\n}\n",
        R"({"fields":{"t":{"string":"q\" b\\ s\/ e\u00e9 g\ud83d\ude00 c\u0001 t\t é"}}})",
        R"({"fields":{"i":-9223372036854775808,"u":18446744073709551615,"z":-0,"d":1.5e-300,"f":0.1}})",
        R"({"other":[1,{"x":null}],"fields":{"a":true},"fields":{"b":false,"c":[[],{}]}})",
        R"({"fields":"not a map"})",
    };
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i]);
        const std::string path = "kept/d" + std::to_string(i);
        // Compared as parsed values, so spelling does not matter. For the fourth body this is
        // {"b":false,"c":[[],{}]}, without "a" or "other".
        const Json fields = platform::json::parse(kept[i])["fields"];
        ASSERT_EQ(call(HttpMethod::Put, "/documents/" + path, false, kept[i]).response.status, 200);
        const auto read = call(HttpMethod::Get, "/documents/" + path);
        ASSERT_EQ(read.response.status, 200);
        // A raw line break would split the data of a listen event over several lines. The first
        // body has such breaks in its layout, so this fails if it is kept as sent.
        EXPECT_EQ(read.response.body.find('\n'), std::string::npos);
        EXPECT_EQ(platform::json::parse(read.response.body)["fields"], fields);
        EXPECT_EQ(cloud().document(path).value()["fields"], fields);
        EXPECT_EQ(firstEvent(path)["document"]["fields"], fields);
    }
    const auto collection = firstEvent("kept")["documents"];
    ASSERT_EQ(collection.size(), kept.size());
    EXPECT_EQ(collection[0]["name"], "kept/d0");

    const std::vector<std::string> refused = {
        "[]",
        "\"fields\"",
        R"({"field":{}})",
        R"({"fields":{})",                                                   // cut short
        "{\"fields\":{\"a\":\"\xff\"}}",                                     // not UTF-8
        R"({"fields":)" + std::string(80, '[') + std::string(80, ']') + "}", // too deep
    };
    for (const auto& body : refused) {
        SCOPED_TRACE(body);
        EXPECT_EQ(call(HttpMethod::Put, "/documents/refused/d", false, body).response.status, 400);
    }
    // None of the refused bodies may leave a document behind.
    EXPECT_FALSE(cloud().document("refused/d"));

    // Documents of almost 8 MiB each: three fit.
    const auto large = [](char fill) {
        // The 4 is the closing quote and three braces added after the filling, so each body is
        // exactly maxRequestBodySize long, the largest a request may carry.
        const std::string head = R"({"fields":{"s":{"string":")";
        return head + std::string(DevService::maxRequestBodySize - head.size() - 4, fill) + "\"}}}";
    };
    for (const char fill : {'a', 'b', 'c'})
        EXPECT_EQ(call(HttpMethod::Put, std::string("/documents/large/") + fill, false, large(fill))
                      .response.status,
                  200);
    // The fourth is refused for lack of room, and the refusal must store nothing.
    EXPECT_EQ(call(HttpMethod::Put, "/documents/large/d", false, large('d')).response.status, 507);
    EXPECT_FALSE(cloud().document("large/d"));
    // Still three documents afterwards. If the old text of "a" were counted beside the new one,
    // this would be a fourth and get 507.
    EXPECT_EQ(call(HttpMethod::Put, "/documents/large/a", false, large('e')).response.status, 200)
        << "a document replaced counts once";
    // Removing "b" frees its share, so the same write of "d" that was refused now succeeds,
    // leaving a, c and d.
    EXPECT_EQ(call(HttpMethod::Delete, "/documents/large/b", false).response.status, 200);
    EXPECT_EQ(call(HttpMethod::Put, "/documents/large/d", false, large('d')).response.status, 200);
    EXPECT_EQ(cloud().collectionText("large").size(), 3u);
}
