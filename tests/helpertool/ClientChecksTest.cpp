// The daemon's checks of new connections run beside its loop: one user's slow check holds up
// only that user's next checks, never another user's.
#include "helpertool/ClientChecks.h"

#include <gtest/gtest.h>

#include <future>
#include <poll.h>

namespace {

using Finished = std::vector<std::uint64_t>;

// The tickets of the next outcomes to finish, once at least `count` of them have (waiting on
// the checks' descriptor, without a time limit of its own beyond a generous one).
Finished waitForFinished(ClientChecks& checks, std::size_t count) {
    Finished tickets;
    while (tickets.size() < count) {
        pollfd ready{checks.readyFd(), POLLIN, 0};
        if (::poll(&ready, 1, 60000) != 1)
            break;
        for (auto& [ticket, outcome] : checks.takeFinished())
            tickets.push_back(ticket);
    }
    return tickets;
}

ClientChecks::Check refusing(std::string reason) {
    return [reason] { return ClientChecks::Outcome{reason, {{false, "traced"}}}; };
}

} // namespace

TEST(ClientChecks, ASlowCheckHoldsUpOnlyItsOwnUser) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ClientChecks checks;
    checks.submit(1000, 1, [released] {
        released.wait();
        return ClientChecks::Outcome{};
    });
    checks.submit(1000, 2, refusing("second of uid 1000"));
    checks.submit(0, 3, refusing("root's"));
    checks.submit(1001, 4, refusing("another member's"));

    // Root and the other member are answered while uid 1000's first check still runs, and its
    // second waits behind it.
    Finished others = waitForFinished(checks, 2);
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (Finished{3, 4}));

    release.set_value();
    EXPECT_EQ(waitForFinished(checks, 2), (Finished{1, 2}));
}

TEST(ClientChecks, HandsBackWhatEachCheckFoundAndWrote) {
    ClientChecks checks;
    checks.submit(1000, 7, refusing("signed with another key"));
    pollfd ready{checks.readyFd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60000), 1);
    const auto finished = checks.takeFinished();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, 7u);
    EXPECT_EQ(finished[0].second.refusal, "signed with another key");
    EXPECT_EQ(finished[0].second.lines, (HelperLog::Lines{{false, "traced"}}));
    // Nothing more waits.
    EXPECT_EQ(::poll(&ready, 1, 0), 0);
    EXPECT_TRUE(checks.takeFinished().empty());
}
