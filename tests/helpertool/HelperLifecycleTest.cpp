#include "tests/helpertool/support/HelperDaemonTest.h"

#include "helpertool/Helper.h"
#include "platform/posix/Process.h"

#include <fstream>
#include <map>

#include <csignal>
#include <future>
#include <thread>
#include <unistd.h>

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
    // Without root it cannot follow nftables' announcements, and says so first.
    const std::string unfollowed =
        ::geteuid() == 0 ? ""
                         : "@Helper nftables changes cannot be followed; every status asks nft\n";
    EXPECT_THAT(output, testing::StartsWith(unfollowed + "@Helper Init\n@Helper run\n"));
    EXPECT_THAT(output, testing::EndsWith("@Helper Main Running\n"));
}

TEST_F(HelperLifecycle, ByDefaultOutlastsThePauseOfAClientThatCallsEverySecondOrTwo) {
    helpertest::HelperDaemon lasting(helpertest::HelperDaemon::Options{
        dir / "lasting.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 0, {}});
    ASSERT_TRUE(lasting.listening());
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(RawClient(lasting.socket()).request({"getVersion"}).reply,
                  Json::array({"1.0.0"}));
        EXPECT_FALSE(lasting.waitForExit(2s)) << "call " << call;
    }
    const std::string output = lasting.output();
    EXPECT_EQ(output.find("@Helper run"), output.rfind("@Helper run")); // started once
}

TEST(HelperLifecycleWithoutSignalfd, StopsOnTermAtOnceAndSaysWhyItsCountsAreNotWritten) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // With every descriptor used up, the sanitizer's runtime cannot do its own checks (it reads
    // memory through a pipe) and reports the daemon's threads as damaged.
    GTEST_SKIP() << "needs a daemon without a sanitizer's runtime, which wants descriptors too";
#endif
    const std::string prlimit = "/usr/bin/prlimit";
    if (::access(prlimit.c_str(), X_OK) != 0)
        GTEST_SKIP() << "needs " << prlimit;
    testsupport::TempDir dir{"helper-nosignalfd"};
    helpertest::FakeTools tools{dir.path()};
    // Started with descriptors 3 and 4 taken and a limit of 6: the listening socket takes the
    // last one, and the signalfd, made next, finds none.
    helpertest::HelperDaemon::Options options{
        dir / "helper.sock", dir / "rules", tools.nft, tools.systemctl, {}, {}, 3600, 1};
    options.wrapper = {
        "/bin/sh", "-c",
        "exec 3</dev/null 4</dev/null 5<&-; exec " + prlimit + " --nofile=6 -- \"$@\"", "sh"};
    helpertest::HelperDaemon daemon(options);
    ASSERT_TRUE(daemon.listening()) << daemon.output() << daemon.errors();
    EXPECT_EQ(daemon.outputCount("@Helper cannot read stop signals (signalfd: Too many open files)"
                                 ": TERM and INT end it at once, without writing its counts\n"),
              1u)
        << daemon.output();

    ASSERT_EQ(::kill(daemon.pid(), SIGTERM), 0);
    EXPECT_EQ(daemon.waitForExit(1s), 128 + SIGTERM) << daemon.output() << daemon.errors();
}

TEST(HelperUnits, TheServiceSetsStartLimitsThatSuchAClientNeverReaches) {
    std::ifstream unit(HELPER_SERVICE_UNIT);
    ASSERT_TRUE(unit) << HELPER_SERVICE_UNIT;
    std::map<std::string, std::string> values;
    std::string section;
    for (std::string line; std::getline(unit, line);) {
        if (line.starts_with("["))
            section = line;
        else if (const auto equals = line.find('='); equals != line.npos && !line.starts_with("#"))
            values[section + line.substr(0, equals)] = line.substr(equals + 1);
    }
    ASSERT_TRUE(values.count("[Unit]StartLimitIntervalSec"));
    ASSERT_TRUE(values.count("[Unit]StartLimitBurst"));
    const std::chrono::seconds interval(std::stoi(values["[Unit]StartLimitIntervalSec"]));
    const int burst = std::stoi(values["[Unit]StartLimitBurst"]);
    // The unit leaves the idle exit at the daemon's default.
    EXPECT_THAT(values["[Service]ExecStart"], testing::Not(testing::HasSubstr("--idle-exit")));
    // A client that calls just after each idle exit starts the daemon this often per interval.
    const auto starts = interval / Helper::defaultIdleExit + 1;
    EXPECT_LT(starts, burst);
    // Still a limit: a daemon that fails at once is stopped within a minute.
    EXPECT_LE(interval, 60s);
}

TEST_F(HelperLifecycle, StaysWhileAnotherClientIsConnected) {
    RawClient first(daemon.socket());
    RawClient second(daemon.socket());
    ASSERT_EQ(first.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    ASSERT_EQ(second.request({"getVersion"}).reply, Json::array({"1.0.0"}));

    first.close();
    // Well past the one second, the daemon still serves the client that stays (which keeps
    // asking: a connection silent for two seconds is closed).
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(daemon.waitForExit(500ms));
        EXPECT_EQ(second.request({"isAnyFirewallEnabled"}).reply, Json::array({1}));
    }

    second.close();
    EXPECT_EQ(daemon.waitForExit(5s), 0);
}

TEST_F(HelperLifecycle, AConnectionWithoutACompleteRequestWithinTwoSecondsIsClosed) {
    RawClient silent(daemon.socket());
    RawClient partial(daemon.socket());
    RawClient answered(daemon.socket());
    ASSERT_EQ(answered.request({"getVersion"}).reply, Json::array({"1.0.0"}));
    partial.sendBytes(std::string("\0\0\0\x40{\"argu", 10));
    const auto start = Clock::now();
    EXPECT_TRUE(silent.closedWithin(5s));
    EXPECT_TRUE(partial.closedWithin(5s));
    EXPECT_TRUE(answered.closedWithin(5s));
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, 1500ms);
    EXPECT_LE(elapsed, 4s);
    // With every client gone the daemon ends as usual.
    EXPECT_EQ(daemon.waitForExit(5s), 0);
}

TEST_F(HelperLifecycle, AtMost64ConnectionsAreOpenAtOnceAndTheRestWait) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may hold more connections than a member's share";
    // A small client holds 64 connections, keeping each busy, for four seconds.
    auto holder = std::async(std::launch::async, [&] {
        return platform::runProcess({helpertest::testClientExecutable().string(), "hold",
                                     daemon.socket().string(), "64", "4"});
    });
    const auto holding = [&] { return daemon.acceptedConnections(); };
    for (int i = 0; i < 300 && holding() < 64; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(holding(), 64u);

    // The 65th waits in the socket's queue until places are free.
    RawClient waiting(daemon.socket());
    ASSERT_TRUE(waiting.connected());
    waiting.sendRequest({"getVersion"});
    EXPECT_FALSE(waiting.readUntilReply(1s).reply);
    const auto held = holder.get();
    EXPECT_EQ(held.exitStatus, 0) << held.standardError;
    EXPECT_EQ(held.standardOutput, "holding 64\n");
    EXPECT_EQ(waiting.readUntilReply(5s).reply, Json::array({"1.0.0"}));
}
