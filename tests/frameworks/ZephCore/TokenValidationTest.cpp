/*
 * Checks that a manager's validate call reaches whichever validator is installed and that the
 * outcome comes back through the completion. The installed validator is static state shared
 * between tests, so each test installs its own fake first and the fixture clears it afterwards.
 * Answers gather in one vector, whose size shows how many completions have run.
 */
#include "frameworks/ZephCore/FakeTokenValidator.h"
#include "frameworks/ZephCore/ManagerProtocol.h"
#include "frameworks/ZephCore/ZephSDKError.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/frameworks/ZephCore/ZephCoreTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zephcore;
using zephcoretest::TestManager;

namespace {

using zephcoretest::TokenAnswer;

class TokenValidation : public ::testing::Test {
protected:
    void TearDown() override { TokenValidator::install(nullptr); }

    std::vector<TokenAnswer> answers;
    // The returned completion captures the fixture itself, so it must not run once the test has
    // ended. Appending keeps a repeated answer visible as an extra entry.
    ValidateCompletion record() {
        return [this](std::shared_ptr<AccessTokenModel> token, std::optional<ApiException> error) {
            answers.push_back({std::move(token), std::move(error)});
        };
    }
};

} // namespace

TEST_F(TokenValidation, ValidateGoesThroughTheInstalledValidatorAndAnswersOnce) {
    auto fake = std::make_shared<FakeTokenValidator>();
    TokenValidator::install(fake);
    TestManager manager;
    manager.configuration->secretKey = "key-1";
    manager.baseUrl = "https://api.example/";

    manager.validate(record());
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_TRUE(answers[0].token);
    EXPECT_EQ(answers[0].token->accessToken, "fake-token");
    EXPECT_FALSE(answers[0].error);

    // Changes the fake already installed, so the second call takes the same route and must add
    // just one entry.
    fake->answerWithRefusal("Invalid secret key");
    manager.validate(record());
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1].token);
    ASSERT_TRUE(answers[1].error);
    EXPECT_EQ(answers[1].error->errorCode, static_cast<std::int64_t>(ZephSDKError::tokenRefused));
    EXPECT_EQ(answers[1].error->errorMessage, "Invalid secret key");

    ASSERT_EQ(fake->calls().size(), 2u);
    EXPECT_EQ(fake->calls()[0].secretKey, "key-1");
    EXPECT_EQ(fake->calls()[0].activeBaseUrl, "https://api.example/");
}

TEST_F(TokenValidation, AFakeWithAnExecutorAnswersFromItsQueue) {
    auto executor = std::make_shared<platform::ManualExecutor>();
    TokenValidator::install(std::make_shared<FakeTokenValidator>(executor));
    TestManager manager;
    manager.validate(record());
    // An answer given inside validate itself would already show here, before the queue is run.
    EXPECT_TRUE(answers.empty());
    executor->runUntilIdle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].token);
}
