#include "tests/helpertool/support/HelperDaemonTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using helpertest::RawClient;
using platform::json::Json;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using HelperLifecycle = helpertest::HelperDaemonTest;

TEST_F(HelperLifecycle, EndsAboutOneSecondAfterTheLastClientLeaves) {
    {
        RawClient client(daemon.socket());
        ASSERT_EQ(client.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    }
    const auto left = Clock::now();
    EXPECT_EQ(daemon.waitForExit(5s), 0);
    const auto elapsed = Clock::now() - left;
    EXPECT_GE(elapsed, 500ms);
    EXPECT_LE(elapsed, 3s);
    const std::string output = daemon.output();
    EXPECT_THAT(output, testing::StartsWith("@Helper Init\n@Helper run\n"));
    EXPECT_THAT(output, testing::EndsWith("@Helper Main Running\n"));
}

TEST_F(HelperLifecycle, StaysWhileAnotherClientIsConnected) {
    RawClient first(daemon.socket());
    RawClient second(daemon.socket());
    ASSERT_EQ(first.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    ASSERT_EQ(second.request({"getVersion"}).reply, Json::array({"1.0.0"}));

    first.close();
    EXPECT_FALSE(daemon.waitForExit(2s));
    EXPECT_EQ(second.request({"isAnyFirewallEnabled"}).reply, Json::array({1}));

    second.close();
    EXPECT_EQ(daemon.waitForExit(5s), 0);
}

TEST_F(HelperLifecycle, KeepsRunningUntilAFirstClientHasComeAndGone) {
    EXPECT_FALSE(daemon.waitForExit(1500ms));
}
