// The kill switch's client against a helper daemon installed from an earlier version, which
// does not read the IPsec form of the rules: it refuses that form with a bare -1, as the helper
// did before it said why it answers -1.
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "platform/ipc/FrameCodec.h"
#include "platform/json/Json.h"
#include "platform/posix/UnixSocket.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace fs = std::filesystem;
using platform::json::Json;
using zephhelper::FirewallManager;
using zephhelper::KillSwitchParameters;

namespace {

// Answers enableFirewall as an older helper: -1 for rules with an ESP exception (after the text
// `why` when there is one, as helpers since say why), 0 for the rest. Keeps the rule texts it
// got.
class OlderHelper {
public:
    OlderHelper(const fs::path& socket, std::string why)
        : listener_([&] {
              std::string error;
              return platform::listenUnixSocket(socket, error);
          }()),
          thread_([this, why = std::move(why)](std::stop_token stop) { serve(stop, why); }) {}

    std::vector<std::string> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve(const std::stop_token& stop, const std::string& why) {
        while (!stop.stop_requested()) {
            pollfd ready{listener_.get(), POLLIN, 0};
            if (::poll(&ready, 1, 50) != 1)
                continue;
            const platform::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, 0));
            platform::ipc::FrameDecoder decoder;
            char buffer[65536];
            for (ssize_t n; (n = ::recv(connection.get(), buffer, sizeof buffer, 0)) > 0;) {
                decoder.append(std::string_view(buffer, std::size_t(n)));
                while (const auto frame = decoder.next()) {
                    const Json request = Json::parse(*frame);
                    const std::string rules = request["arguments"][1];
                    {
                        const std::lock_guard lock(mutex_);
                        received_.push_back(rules);
                    }
                    const bool readable = rules.find("l4proto esp") == std::string::npos;
                    std::string answer;
                    if (!readable && !why.empty())
                        answer += platform::ipc::encodeFrame(
                            Json{{"id", request["id"]}, {"logWithStdErr", why}}.dump());
                    answer += platform::ipc::encodeFrame(Json{
                        {"id", request["id"]},
                        {"reply",
                         Json::array({readable ? 0 : -1})}}.dump());
                    ::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
                }
            }
        }
    }

    platform::UniqueFd listener_;
    std::mutex mutex_;
    std::vector<std::string> received_;
    std::jthread thread_;
};

bool enable(FirewallManager& manager) {
    std::promise<bool> answered;
    manager.enableFirewall("", [&](bool value) { answered.set_value(value); });
    return answered.get_future().get();
}

} // namespace

TEST(FirewallManagerWithAnOlderHelper, IpsecFallsBackToThePortDialledUnlessTheHelperSaysWhy) {
    const testsupport::TempDir dir{"older-helper"};
    struct Case {
        KillSwitchParameters parameters;
        std::string why;
        bool enabled;
        std::vector<KillSwitchParameters> sent;
    };
    const KillSwitchParameters ipsec{"10.0.0.1", 4500, "ipsec", "tun0"};
    const KillSwitchParameters dialled{"10.0.0.1", 4500, "udp", "tun0"};
    const Case cases[] = {
        // Refused without a word: an older helper, which still takes the form it knows.
        {ipsec, "", true, {ipsec, dialled}},
        // Refused with a reason: a helper that reads the form and has its reasons.
        {ipsec, "enableFirewall refused: some reason", false, {ipsec}},
        // A write that failed: a helper that reads the form, told as that failure.
        {ipsec,
         "enableFirewall failed: cannot write /var/lib/x: No space left on device",
         false,
         {ipsec}},
        // A form every helper reads goes once.
        {dialled, "", true, {dialled}},
    };
    for (const auto& c : cases) {
        const fs::path socket = dir / "helper.sock";
        OlderHelper helper(socket, c.why);
        FirewallManager::Configuration configuration;
        configuration.socketPath = socket;
        std::vector<std::string> told;
        FirewallManager manager(configuration);
        manager.setLogHandler([&told](const std::string& text) { told.push_back(text); });
        manager.setKillSwitchParameters(c.parameters);
        EXPECT_EQ(enable(manager), c.enabled);
        EXPECT_EQ(told, c.why.empty() ? std::vector<std::string>() : std::vector{c.why});
        std::vector<std::string> expected;
        for (const auto& parameters : c.sent)
            expected.push_back(*zephhelper::killSwitchRuleText(parameters));
        EXPECT_EQ(helper.received(), expected);
    }
}
