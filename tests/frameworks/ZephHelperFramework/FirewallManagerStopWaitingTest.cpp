// The program's end meets a helper that takes every request and never answers, or one that hangs
// before it takes any: the manager stops waiting at once, what it sent stays sent, what it had
// queued is sent only where the helper takes it at once, and no completion runs.

#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "helpertool/HelperProtocol.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UnixSocket.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using zephhelper::FirewallManager;
using namespace std::chrono_literals;

namespace {

// Reads every request on every connection, answers none and keeps each connection open.
class TakingHelper {
public:
    explicit TakingHelper(const std::filesystem::path& socket) {
        std::string error;
        listener_ = platform::listenUnixSocket(socket, error);
        if (!listener_)
            throw std::runtime_error(error);
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    }

    // The command word of each request taken so far, in order.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    bool takes(std::size_t count, std::chrono::milliseconds within = 10s) const {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (requests().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        return requests().size() >= count;
    }

private:
    void serve(const std::stop_token& stop) {
        std::map<int, platform::ipc::FrameDecoder> reading;
        std::vector<platform::UniqueFd> connections; // kept open, as a silent helper keeps them
        while (!stop.stop_requested()) {
            std::vector<pollfd> ready{{listener_.get(), POLLIN, 0}};
            for (const auto& [fd, decoder] : reading)
                ready.push_back({fd, POLLIN, 0});
            if (::poll(ready.data(), ready.size(), 50) <= 0)
                continue;
            if (ready[0].revents & POLLIN) {
                connections.emplace_back(
                    ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
                reading[connections.back().get()];
            }
            for (std::size_t i = 1; i < ready.size(); ++i) {
                if (!ready[i].revents)
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(ready[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n < 0 && errno == EAGAIN)
                    continue;
                if (n <= 0) {
                    reading.erase(ready[i].fd); // the client went
                    continue;
                }
                auto& decoder = reading[ready[i].fd];
                decoder.append(std::string_view(buffer, std::size_t(n)));
                while (const auto frame = decoder.next()) {
                    const auto request = platform::json::Json::parse(*frame);
                    std::lock_guard lock(mutex_);
                    requests_.push_back(
                        request[HelperProtocol::argumentsKey][0].get<std::string>());
                }
            }
        }
    }

    platform::UniqueFd listener_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::jthread thread_;
};

// A manager with the usual patience, on the test's helper socket, and a switch-off followed by a
// question: the one waits for the helper while the other is queued.
class FirewallManagerStopWaiting : public ::testing::Test {
protected:
    FirewallManagerStopWaiting() { manager.setLogHandler(nullptr); }

    static FirewallManager::Configuration patient(const std::filesystem::path& socket) {
        FirewallManager::Configuration configuration;
        configuration.socketPath = socket;
        configuration.timeout = 30s;
        return configuration;
    }

    void switchOffAndAsk() {
        manager.switchOff([&](FirewallManager::SwitchOff) { ++completions; });
        manager.isAnyFirewallEnabled([&](bool) { ++completions; });
    }

    // Stops waiting; false when that took more than a moment.
    bool stopsAtOnce() {
        const auto started = std::chrono::steady_clock::now();
        manager.stopWaiting();
        return std::chrono::steady_clock::now() - started < testsupport::scaledForSanitizer(1s);
    }

    const testsupport::TempDir dir{"velmora-stop-waiting"};
    const std::filesystem::path socket = dir / "helper.sock";
    std::atomic<int> completions = 0;
    FirewallManager manager{patient(socket)};
};

} // namespace

TEST_F(FirewallManagerStopWaiting, EndsTheWaitAtOnceAndStillSendsWhatWasQueued) {
    const TakingHelper helper(socket);
    switchOffAndAsk();
    ASSERT_TRUE(helper.takes(1)); // the switch-off waits for its answer; the question is queued

    EXPECT_TRUE(stopsAtOnce());
    EXPECT_TRUE(helper.takes(2));
    // Asked after the end, a request is sent and nothing waits for it either.
    manager.helperStatus([&](bool) { ++completions; });
    EXPECT_TRUE(helper.takes(3));
    EXPECT_EQ(helper.requests(), (std::vector<std::string>{HelperProtocol::disableFirewall,
                                                           HelperProtocol::isAnyFirewallEnabled,
                                                           HelperProtocol::getVersion}));
    manager.stopWaiting();
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(manager.unanswered()); // the cut is not taken for a helper that did not answer
}

// A hung helper: its listening queue is full and never drained. The switch-off's connect waits for
// room until the end, which ends it at once; the question queued behind it does not wait either.
TEST_F(FirewallManagerStopWaiting, EndsAConnectWaitingForRoomInAFullQueue) {
    const helpertest::StandInHelper hung(socket, helpertest::StandInHelper::Unanswering::full);
    switchOffAndAsk();
    // Still waiting for room a while later.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(completions, 0);

    EXPECT_TRUE(stopsAtOnce());
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(hung.connections(), 0u);
    EXPECT_FALSE(manager.unanswered());
}
