#include "devservice/DevService.h"
#include "devservice/routes/CloudDocuments.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/EventStreamParser.h"
#include "platform/http/HttpClient.h"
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

const std::string base = "/cloud/v1/projects/velmora-dev";

class CloudRoutesTest : public testing::Test {
protected:
    void start(DevService::Options options = {}) {
        service = std::make_unique<DevService>(std::move(options));
        session = *cloud().signIn(cloud().issueCustomToken("u"));
    }

    CloudDocuments& cloud() { return service->state<CloudDocuments>(); }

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
        EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); }, 10s));
        return result ? *result : HttpResult{};
    }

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
    std::ofstream(data.path() / "cloud" / "nc_mac" / "broken.json") << "{";
    std::ofstream(data.path() / "cloud" / "odd.json") << R"({"fields": {}})"; // a collection path
    DevService::Options options;
    options.dataDir = data.path();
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
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/%2E%2E").response.status, 400);
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/a%2Fb").response.status, 400);
    EXPECT_EQ(call(HttpMethod::Get, "/documents/nc_mac/none").response.status, 404);
    EXPECT_EQ(call(HttpMethod::Put, "/documents/nc_mac/b", false, R"({"fields": {}})").response.status,
              200);
    EXPECT_TRUE(cloud().document("nc_mac/b"));
    EXPECT_EQ(call(HttpMethod::Delete, "/documents/nc_mac/b", false).response.status, 200);
    EXPECT_FALSE(cloud().document("nc_mac/b"));
}

TEST_F(CloudRoutesTest, AFreshDemoFolderIsWrittenAndLoaded) {
    start();
    testsupport::TempDir data;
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
            EXPECT_TRUE(executor->runUntil([&] { return result.has_value(); }, 10s));
            return result->response.body;
        }());
    EXPECT_TRUE(cloud().signIn(reply["body"]["token"].get<std::string>()));
    // So is the cloud token that the account server's login answers with.
    EXPECT_TRUE(cloud().signIn("demo-cloud-token"));
    EXPECT_FALSE(cloud().signIn("made-up-token"));
}

TEST_F(CloudRoutesTest, AListenStreamSendsTheStateThenEachChange) {
    start();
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
    ASSERT_TRUE(executor->runUntil([&] { return events.size() == 1; }, 10s));
    EXPECT_EQ(events[0].type, "state");
    EXPECT_EQ(parser.retry(), 1000ms);
    EXPECT_EQ(platform::json::parse(events[0].data)["documents"].size(), 1u);

    cloud().removeDocument("nc_mac/a");
    cloud().setDocument("nc_mac/b", Json::object());
    cloud().setDocument("other/c", Json::object());
    ASSERT_TRUE(executor->runUntil(
        [&] {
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
