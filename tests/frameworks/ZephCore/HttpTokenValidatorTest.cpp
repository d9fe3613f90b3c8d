/*
 * Exercises HttpTokenValidator over loopback HTTP and checks which base address is asked, how many
 * requests arrive and which error code comes back. The fixture points a test manager at its own
 * DevService, and a test changes the addresses, the key or the service's behaviour before it
 * validates. The fixture validator answers through a ManualExecutor, so an answer appears while
 * the test runs that executor and not during the call. The service's request log then shows what
 * was really sent, with path prefixes telling the addresses apart.
 */
#include "frameworks/ZephCore/HttpTokenValidator.h"
#include "devservice/DevService.h"
#include "frameworks/ZephCore/ManagerProtocol.h"
#include "frameworks/ZephCore/ZephSDKError.h"
#include "platform/dispatch/ManualExecutor.h"
#include "platform/http/HttpClient.h"
#include "platform/json/Json.h"
#include "tests/frameworks/ZephCore/ZephCoreTestSupport.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

using namespace zephcore;
using namespace std::chrono_literals;

namespace {

// Errors travel as plain integers in errorCode, where codes sent by the service, such as 5002,
// also appear, so the enum has to be cast before comparing.
constexpr std::int64_t code(ZephSDKError error) {
    return static_cast<std::int64_t>(error);
}

// A loopback address where nothing listens.
std::string closedBaseUrl() {
    zephcoretest::LoopbackPort closed(false);
    return "http://127.0.0.1:" + std::to_string(closed.port()) + "/api/";
}

using zephcoretest::TokenAnswer;

class HttpTokenValidatorTest : public testing::Test {
protected:
    // The bases end with a slash and the token path starts without one, so they join to
    // /api/auth/v1/accessToken. The active address, manager.baseUrl, stays as TestManager leaves
    // it until a test sets it.
    HttpTokenValidatorTest() {
        manager.configuration->secretKey = "sdk-key";
        manager.urls->base_url = service.url("/api/");
        manager.urls->secondary_base_url = service.url("/api-secondary/");
        manager.urls->auth_accessToken = "auth/v1/accessToken";
    }

    // Validates and waits for the answer; fails when there is none or more than one.
    TokenAnswer validate() {
        std::vector<TokenAnswer> answers;
        // Still false while validator.validate runs, so a callback made from inside that call is
        // caught.
        bool returned = false;
        validator.validate(manager, [&](std::shared_ptr<AccessTokenModel> token,
                                        std::optional<ApiException> error) {
            EXPECT_TRUE(returned) << "answered inside validate";
            answers.push_back({std::move(token), std::move(error)});
        });
        returned = true;
        EXPECT_TRUE(executor->runUntil([&] { return !answers.empty(); }, 20s));
        // Runs what is still queued, so that a second answer would be in the list before it is
        // counted.
        executor->runUntilIdle();
        EXPECT_EQ(answers.size(), 1u);
        // After a timeout the caller gets a TokenAnswer with neither token nor error; front() on
        // an empty vector would be undefined.
        return answers.empty() ? TokenAnswer{} : answers.front();
    }

    std::vector<devservice::Request> tokenRequests(const std::string& base = "/api") {
        return service.requests("POST", base + "/auth/v1/accessToken");
    }

    devservice::DevService service{{.zephSecretKey = "sdk-key"}};
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    platform::HttpClient client;
    HttpTokenValidator validator{client, executor};
    zephcoretest::TestManager manager;
};

} // namespace

TEST_F(HttpTokenValidatorTest, ObtainsATokenTheInventoryApiAccepts) {
    manager.baseUrl = service.url("/api/");
    const auto answer = validate();
    ASSERT_TRUE(answer.token);
    EXPECT_FALSE(answer.error);
    ASSERT_TRUE(answer.token->accessToken);
    EXPECT_EQ(answer.token->resellerId, "7");
    EXPECT_EQ(answer.token->resellerUid, "velmora-dev");

    const auto requests = tokenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(platform::json::parse(requests[0].body),
              platform::json::parse(R"({"secret_key":"sdk-key"})"));
    EXPECT_TRUE(service.tokens().isValid(*answer.token->accessToken, "inventory"));
}

TEST_F(HttpTokenValidatorTest, ARefusedSecretKeyIs5003WithTheServiceMessage) {
    manager.configuration->secretKey = "wrong-key";
    const auto answer = validate();
    EXPECT_FALSE(answer.token);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->errorCode, code(ZephSDKError::tokenRefused));
    EXPECT_EQ(answer.error->errorMessage, "Invalid secret key");
    EXPECT_EQ(tokenRequests().size(), 1u); // a refusal is final: no second address is asked
}

TEST_F(HttpTokenValidatorTest, TransportFailuresMoveOnToTheNextAddressThenFail) {
    manager.baseUrl = closedBaseUrl();
    const auto fallback = validate();
    EXPECT_TRUE(fallback.token);
    EXPECT_EQ(tokenRequests().size(), 1u);

    // All three addresses are closed now, as manager.baseUrl keeps its value from above. The
    // request count below stays at 1, left from the first validation, because the log isn't
    // cleared in between.
    manager.urls->base_url = closedBaseUrl();
    manager.urls->secondary_base_url = closedBaseUrl();
    const auto answer = validate();
    EXPECT_FALSE(answer.token);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->errorCode, code(ZephSDKError::tokenRequestFailed));
    EXPECT_EQ(tokenRequests().size(), 1u);
}

// A base address set in the configuration is the only one asked, whether it answers or not: the
// active address and the API addresses (the build's, or a stored document's) are never tried.
TEST_F(HttpTokenValidatorTest, ASetBaseAddressIsTheOnlyOneTried) {
    // Left working, as is base_url, so a wrong fallback would yield a token or an extra request
    // and fail the checks below.
    manager.baseUrl = service.url("/api/");
    const struct {
        std::string set;
        std::size_t setRequests;
    } cases[] = {
        {closedBaseUrl(), 0},
        {service.url("/api-set/"), 1}, // answered 404: no second address either
        {"", 0},
        {"https://exa_mple.com/", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        service.clearRequests();
        manager.configuration->baseUrl = c.set;
        const auto answer = validate();
        EXPECT_FALSE(answer.token);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, code(ZephSDKError::tokenRequestFailed));
        EXPECT_EQ(tokenRequests("/api-set").size(), c.setRequests);
        EXPECT_EQ(service.requests().size(), c.setRequests);
    }
    // The roles are swapped: the set address works and the active one is closed. The last loop
    // pass logged nothing, so the count of 1 belongs to this validation.
    manager.configuration->baseUrl = service.url("/api/");
    manager.baseUrl = closedBaseUrl();
    EXPECT_TRUE(validate().token);
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST_F(HttpTokenValidatorTest, AClientGoneMidRequestAnswersOnceWithoutTryingOn) {
    auto ownClient = std::make_unique<platform::HttpClient>();
    HttpTokenValidator ownValidator(*ownClient, executor);
    service.setFault("POST", "/api/auth/v1/accessToken", {.delay = 5s});
    manager.baseUrl = service.url("/api/");
    std::vector<TokenAnswer> answers;
    ownValidator.validate(
        manager, [&](std::shared_ptr<AccessTokenModel> token, std::optional<ApiException> error) {
            answers.push_back({std::move(token), std::move(error)});
        });
    std::this_thread::sleep_for(200ms); // let the request reach the (slow) service
    // The service holds its reply for 5 s, so the request is still open when its client goes. That
    // must end as a failed request and not as a cue to ask the secondary address.
    ownClient.reset();
    ASSERT_TRUE(executor->runUntil([&] { return !answers.empty(); }, 10s));
    executor->runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].error);
    EXPECT_EQ(answers[0].error->errorCode, code(ZephSDKError::tokenRequestFailed));
    EXPECT_TRUE(tokenRequests("/api-secondary").empty());
    service.clearFaults();
}

TEST_F(HttpTokenValidatorTest, RepliesThatCarryNoTokenAreErrors) {
    // A 200 reply without a usable token gives invalidTokenResponse. The plain 500 gives
    // tokenRequestFailed, but an error status whose JSON header carries a response_code is
    // reported under that code, as the 503 reply with 5002 shows.
    struct Case {
        int status;
        const char* body;
        std::int64_t code;
    } cases[] = {
        {200, "not json", code(ZephSDKError::invalidTokenResponse)},
        {200, R"({"header":{"response_code":1},"body":{"resellerId":"7"}})",
         code(ZephSDKError::invalidTokenResponse)},
        {200, R"({"header":{"response_code":1},"body":{"accessToken":5}})",
         code(ZephSDKError::invalidTokenResponse)},
        {200, R"({"header":{"response_code":"1"}})", code(ZephSDKError::invalidTokenResponse)},
        {500, "Internal error", code(ZephSDKError::tokenRequestFailed)},
        {503, R"({"header":{"response_code":5002,"message":"Busy"}})", 5002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Registered again for the same method and path on each pass; the newest route has to win,
        // or the 500 and 503 cases would still see the first body.
        service.addRoute({.method = "POST",
                          .path = "/api/auth/v1/accessToken",
                          .status = c.status,
                          .body = c.body});
        const auto answer = validate();
        EXPECT_FALSE(answer.token);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, c.code);
    }
}

TEST_F(HttpTokenValidatorTest, WithoutASecretKeyNothingIsSent) {
    for (const auto& key : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        manager.configuration->secretKey = key;
        const auto answer = validate();
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->errorCode, code(ZephSDKError::secretKeyRequired));
    }
    manager.configuration->secretKey = "sdk-key";
    // With the key back in place, the failure now comes from the missing urls object and so isn't
    // secretKeyRequired.
    manager.urls = nullptr;
    const auto noAddress = validate();
    ASSERT_TRUE(noAddress.error);
    EXPECT_EQ(noAddress.error->errorCode, code(ZephSDKError::tokenRequestFailed));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(HttpTokenValidatorTest, ManagersValidateOverHttpUnlessAnotherValidatorIsInstalled) {
    // The fixture's executor isn't run here: the manager answers without it, so the test blocks on
    // a future. Setting the promise a second time would throw.
    std::promise<TokenAnswer> answered;
    manager.validate([&](std::shared_ptr<AccessTokenModel> token, std::optional<ApiException> e) {
        answered.set_value({std::move(token), std::move(e)});
    });
    auto future = answered.get_future();
    ASSERT_EQ(future.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(future.get().token);
    EXPECT_EQ(tokenRequests().size(), 1u);
}
