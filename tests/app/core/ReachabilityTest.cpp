/*
 * Feeds a networking client sequences of reachability reports and checks which changes it posts
 * and when it refreshes the public address. Each table row builds its own monitor and client,
 * starts listening, then passes on the remaining reports one by one. The executor is drained after
 * each step, so the effects of one report are complete before the next arrives.
 */
#include "platform/reachability/FakeReachabilityMonitor.h"
#include "tests/app/core/NetworkTestSupport.h"

using namespace nettest;
using platform::ReachabilityStatus;

namespace {

// Answers with a fixed status, so that a row decides what the client learns about the tunnel when
// the network returns.
class FakeVPNStatus : public VPNStatusProviding {
public:
    explicit FakeVPNStatus(std::int64_t status) : status(status) {}
    std::int64_t getCurrentVPNStatus() const override { return status; }
    std::int64_t status;
};

constexpr auto R = ReachabilityStatus::Reachable;
constexpr auto N = ReachabilityStatus::NotReachable;
constexpr auto U = ReachabilityStatus::Unknown;

class Reachability : public NetworkTest {};

} // namespace

TEST_F(Reachability, AnnouncesChangesAndRefreshesThePublicAddress) {
    struct Row {
        const char* name;
        std::vector<ReachabilityStatus> reports;
        std::int64_t vpnStatus;
        std::vector<bool> posted;
        int refreshes;
    };
    // Being up is the assumed start, so {R} posts nothing, while {N, R} posts false at start-up
    // and then true. A return refreshes the address unless the tunnel is connected: status 2 still
    // gives one refresh.
    const Row rows[] = {
        {"start-up with the network up", {R}, 0, {}, 0},
        {"loss and return", {R, N, R}, 0, {false, true}, 1},
        {"start-up without network, then up", {N, R}, 0, {false, true}, 1},
        {"start-up unknown, then down", {U, N}, 0, {false}, 0},
        {"unknown and down are one state", {N, U, N, R}, 0, {false, true}, 1},
        {"repeated reports", {R, R, N, N, R, R}, 0, {false, true}, 1},
        {"return while the tunnel is up",
         {R, N, R},
         VPNStatusProviding::connected,
         {false, true},
         0},
        {"return while the tunnel is connecting", {N, R}, 2, {false, true}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The first report becomes the monitor's starting status and is not sent as a change,
        // which is why the loop below begins at 1.
        auto monitor = std::make_shared<platform::FakeReachabilityMonitor>(row.reports.front());
        auto client = Networking::create({.executor = executor, .reachability = monitor});
        client->setVPNStatusProvider(std::make_shared<FakeVPNStatus>(row.vpnStatus));
        int refreshes = 0;
        client->setPublicIpRefresh([&] { ++refreshes; });
        std::vector<bool> posted;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            Networking::reachabilityChangedNotification, [&](const platform::Notification& n) {
                // Notifications must be delivered on the client's executor, not on the thread that
                // reported the change.
                EXPECT_TRUE(executor->isCurrent());
                const auto* payload = n.objectAs<Networking::ReachabilityPayload>();
                ASSERT_TRUE(payload);
                posted.push_back(payload->at("reachable"));
            });
        client->startListening();
        executor->runUntilIdle();
        for (std::size_t i = 1; i < row.reports.size(); ++i) {
            // The monitor reports changes only; a repeat reaches the client directly.
            if (row.reports[i] == row.reports[i - 1])
                client->handleReachabilityChange(row.reports[i]);
            else
                monitor->setStatus(row.reports[i]);
            executor->runUntilIdle();
        }
        EXPECT_EQ(posted, row.posted);
        EXPECT_EQ(refreshes, row.refreshes);
        // Unknown counts as not reachable here, like NotReachable.
        EXPECT_EQ(client->isReachable(), row.reports.back() == R);
    }
}

TEST_F(Reachability, WithoutAMonitorTheNetworkCountsAsReachable) {
    // The fixture's client has no monitor, so there is nothing to listen to and the call must
    // leave the state at reachable.
    networking->startListening();
    EXPECT_TRUE(networking->isReachable());
    EXPECT_FALSE(networking->reachablityManager());
}
