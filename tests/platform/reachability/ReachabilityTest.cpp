/*
 * Tests reachability reports from a monitor that is set by hand and from one that follows the
 * kernel's routes. Both post their reports to a ManualExecutor, so a listener runs only when the
 * test runs the executor, and what is still pending can be examined or cancelled first. The fake's
 * tests set each status directly, while the netlink test runs ip commands in a private network
 * namespace and counts the reports after each one.
 */
#include "platform/dispatch/ManualExecutor.h"
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "platform/reachability/NetlinkReachabilityMonitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sched.h>
#include <thread>

using namespace std::chrono_literals;
using platform::FakeReachabilityMonitor;
using platform::ManualExecutor;
using platform::NetlinkReachabilityMonitor;
using platform::ReachabilityStatus;
using Reports = std::vector<ReachabilityStatus>;

TEST(FakeReachabilityMonitor, ReportsTheCurrentStatusThenEachChangeOnTheExecutor) {
    FakeReachabilityMonitor monitor(ReachabilityStatus::Reachable);
    auto executor = std::make_shared<ManualExecutor>();
    Reports reports;
    monitor.startListening(executor, [&](ReachabilityStatus status) {
        EXPECT_TRUE(executor->isCurrent());
        reports.push_back(status);
    });
    EXPECT_TRUE(reports.empty());                     // nothing runs until the executor does
    monitor.setStatus(ReachabilityStatus::Reachable); // no change: not reported
    monitor.setStatus(ReachabilityStatus::NotReachable);
    monitor.setStatus(ReachabilityStatus::Unknown);
    monitor.setStatus(ReachabilityStatus::Reachable);
    executor->runUntilIdle();
    // Each report holds the status of its own moment: read at delivery instead, all four would be
    // Reachable, the last status set.
    EXPECT_EQ(reports, (Reports{ReachabilityStatus::Reachable, ReachabilityStatus::NotReachable,
                                ReachabilityStatus::Unknown, ReachabilityStatus::Reachable}));
}

TEST(FakeReachabilityMonitor, NothingReachesAStoppedListenerNotEvenWhatWasAlreadyPosted) {
    FakeReachabilityMonitor monitor(ReachabilityStatus::NotReachable);
    auto executor = std::make_shared<ManualExecutor>();
    Reports first, second;
    monitor.startListening(executor, [&](ReachabilityStatus s) { first.push_back(s); });
    monitor.setStatus(ReachabilityStatus::Reachable);
    // Starting again replaces the first listener while its two reports still wait in the executor.
    // They are dropped, and the second listener begins with the status held now, Reachable.
    monitor.startListening(executor, [&](ReachabilityStatus s) { second.push_back(s); });
    monitor.setStatus(ReachabilityStatus::NotReachable);
    executor->runUntilIdle();
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(second, (Reports{ReachabilityStatus::Reachable, ReachabilityStatus::NotReachable}));

    monitor.setStatus(ReachabilityStatus::Reachable);
    monitor.stopListening();
    executor->runUntilIdle();
    EXPECT_EQ(second.size(), 2u);
    // Stopping ends the reports but leaves the status as it was last set.
    EXPECT_EQ(monitor.status(), ReachabilityStatus::Reachable);
}

// Runs in a thread of its own inside a fresh network namespace (needs root), where only the test
// changes routes: a loopback device that is down and no routes at all.
TEST(NetlinkReachabilityMonitor, FollowsTheDefaultRouteOfItsNetworkNamespace) {
    // Written only by the thread and read after join, so a plain bool is enough. The skip itself
    // has to happen in the test body, because GTEST_SKIP returns only from the function it stands
    // in.
    bool skipped = false;
    std::thread inNamespace([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = true;
            return;
        }
        // Created after unshare, because a netlink socket belongs to the network namespace it is
        // opened in. The shell commands below are started from this same thread and so change the
        // same namespace.
        auto monitor = NetlinkReachabilityMonitor::create();
        ASSERT_TRUE(monitor);
        EXPECT_EQ(monitor->status(), ReachabilityStatus::NotReachable);

        auto executor = std::make_shared<ManualExecutor>();
        Reports reports;
        monitor->startListening(executor, [&](ReachabilityStatus s) { reports.push_back(s); });
        // The count is the total so far, not the reports of this step. Where it does not grow, the
        // wait has nothing to wait for and the sleep is what exposes an unwanted report.
        const auto step = [&](const char* command, std::size_t expectedReports) {
            SCOPED_TRACE(command);
            ASSERT_EQ(std::system(command), 0);
            executor->runUntil([&] { return reports.size() >= expectedReports; }, 5s);
            std::this_thread::sleep_for(100ms); // time for a wrong, extra report to arrive
            executor->runUntilIdle();
            EXPECT_EQ(reports.size(), expectedReports);
        };
        executor->runUntilIdle();
        step("ip link set lo up", 1);              // local routes only
        step("ip route add default dev lo", 2);    // reachable
        step("ip -6 route add default dev lo", 2); // still reachable
        step("ip route del default", 2);           // the IPv6 route remains
        step("ip link set lo down", 3);            // takes every route with it
        // A default route outside the main table counts too.
        step("ip link set lo up && ip route add table 100 default dev lo", 4);
        EXPECT_EQ(reports,
                  (Reports{ReachabilityStatus::NotReachable, ReachabilityStatus::Reachable,
                           ReachabilityStatus::NotReachable, ReachabilityStatus::Reachable}));
        EXPECT_EQ(monitor->status(), ReachabilityStatus::Reachable);
    });
    inNamespace.join();
    if (skipped)
        GTEST_SKIP() << "no permission to create a network namespace";
}
