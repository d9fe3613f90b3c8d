// The kill switch's client against a helper daemon installed from an earlier version, which
// does not read the IPsec form of the rules: it refuses that form with a bare -1, as the helper
// did before it said why it answers -1.
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "frameworks/ZephHelperFramework/KillSwitchRules.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

namespace fs = std::filesystem;
using zephhelper::FirewallManager;
using zephhelper::KillSwitchParameters;

namespace {

// Answers enableFirewall as an older helper: -1 for rules with an ESP exception (after the text
// `why` when there is one, as helpers since say why), 0 for the rest. Keeps the rule texts it
// got.
class OlderHelper {
public:
    OlderHelper(const fs::path& socket, std::string why)
        : helper_(socket, [this, why = std::move(why)](const std::vector<std::string>& arguments) {
              const std::string& rules = arguments.at(1);
              {
                  const std::lock_guard lock(mutex_);
                  received_.push_back(rules);
              }
              helpertest::StandInHelper::Answer answer{{}, 0};
              if (rules.find("l4proto esp") != std::string::npos) {
                  answer.reply = -1;
                  if (!why.empty())
                      answer.texts.push_back(why);
              }
              return answer;
          }) {}

    std::vector<std::string> received() {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> received_;
    helpertest::StandInHelper helper_;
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
        // What was loaded is the last form sent, and only when the helper took it.
        EXPECT_EQ(manager.loadedKillSwitchParameters(),
                  c.enabled ? c.sent.back() : KillSwitchParameters());
    }
}
