#include "platform/posix/Process.h"

#include <gtest/gtest.h>

#include <csignal>

using platform::ProcessOptions;
using platform::runProcess;
using namespace std::chrono_literals;

TEST(Process, RunsWithoutAShellAndReportsStatusAndOutput) {
    // The argument reaches the program as one word: no shell ever sees it.
    const auto echoed = runProcess({"/bin/echo", "$(id); rm -rf /"});
    EXPECT_EQ(echoed.exitStatus, 0);
    EXPECT_EQ(echoed.standardOutput, "$(id); rm -rf /\n");

    const auto failed = runProcess({"/bin/sh", "-c", "echo oops >&2; exit 3"});
    EXPECT_EQ(failed.exitStatus, 3);
    EXPECT_EQ(failed.standardError, "oops\n");

    EXPECT_EQ(runProcess({"/no/such/program"}).exitStatus, -1);
    EXPECT_EQ(runProcess({}).exitStatus, -1);
    EXPECT_EQ(runProcess({"/bin/sh", "-c", "kill -TERM $$"}).exitStatus, 128 + SIGTERM);
}

TEST(Process, PassesInputAndStreamsLargeOutputWhole) {
    ProcessOptions options;
    options.standardInput = std::string(1 << 20, 'x'); // more than a pipe holds
    std::size_t streamed = 0;
    options.onOutput = [&](std::string_view chunk) { streamed += chunk.size(); };
    const auto result = runProcess({"/bin/cat"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, options.standardInput);
    EXPECT_EQ(streamed, options.standardInput.size());
}

TEST(Process, AProgramThatIgnoresItsInputDoesNotHurtTheCaller) {
    ProcessOptions options;
    options.standardInput = std::string(1 << 20, 'x');
    EXPECT_EQ(runProcess({"/bin/true"}, options).exitStatus, 0);
}

TEST(Process, GetsOnlyTheGivenEnvironmentAndIsKilledAfterTheTimeout) {
    ProcessOptions options;
    options.environment = {"ONLY=this"};
    EXPECT_EQ(runProcess({"/usr/bin/env"}, options).standardOutput, "ONLY=this\n");

    options.timeout = 200ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(runProcess({"/bin/sleep", "30"}, options).exitStatus, 128 + SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}
