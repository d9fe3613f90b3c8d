#include "platform/bundle/RuntimeSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using platform::Bundle;
using platform::RuntimeSettings;

namespace {

RuntimeSettings settingsOf(std::map<std::string, std::string> variables) {
    return RuntimeSettings([variables](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

const Bundle::InfoDictionary built = {
    {"Gateway Host URL", std::string("https://gateway.example.com")},
    {"Token Host URL", std::string("https://token.example.com")},
    {"Inventory API URL", std::string("https://inventory.example.com/")},
    {"Release Code", std::string("DEV")},
};

std::string valueOf(const Bundle::InfoDictionary& info, const std::string& key) {
    return Bundle(info, {}).string(key);
}

} // namespace

TEST(RuntimeSettings, TheServiceBaseSetsEveryAddressInTheServiceLayoutAndOwnVariablesWin) {
    const auto info = settingsOf({{"VELMORA_SERVICE_URL", "http://127.0.0.1:9000/"},
                                  {"VELMORA_API_HOST_URL", "http://10.0.0.1/account"}})
                          .applyTo(built);
    const std::map<std::string, std::string> expected = {
        {"Gateway Host URL", "http://127.0.0.1:9000/gateway"},
        {"API Host URL", "http://10.0.0.1/account"},
        {"Package Host URL", "http://127.0.0.1:9000/assets"},
        {"Token Host URL", "http://127.0.0.1:9000"},
        {"Analytics Collector URL", "http://127.0.0.1:9000/collect/events"},
        {"Error Report Collector URL", "http://127.0.0.1:9000/collect/errors"},
        {"Cloud Host URL", "http://127.0.0.1:9000/cloud"},
        {"Inventory API URL", "http://127.0.0.1:9000/api/"},
        {"Inventory Storage URL", "http://127.0.0.1:9000/bpc"},
        {"Product Web URL", "http://127.0.0.1:9000"},
        {"Release Code", "DEV"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(valueOf(info, key), value) << key;
}

TEST(RuntimeSettings, UnsetEmptyOrMalformedValuesKeepTheBuildsAddresses) {
    for (const std::string& bad :
         std::vector<std::string>{"", "ftp://127.0.0.1", "127.0.0.1:8471", "http://",
                                  "http://host/a b", "http://host\nX: y"}) {
        const auto info =
            settingsOf({{"VELMORA_SERVICE_URL", bad}, {"VELMORA_GATEWAY_HOST_URL", bad}})
                .applyTo(built);
        EXPECT_EQ(info, built) << bad;
    }
    EXPECT_EQ(settingsOf({}).applyTo(built), built);
}

TEST(RuntimeSettings, TheHelperSocketMustBeAnAbsolutePath) {
    EXPECT_EQ(settingsOf({{"VELMORA_HELPER_SOCKET", "/tmp/x/helper.sock"}}).helperSocketPath(),
              std::filesystem::path("/tmp/x/helper.sock"));
    for (const std::string bad : {"", "helper.sock", "./run/helper.sock"})
        EXPECT_EQ(settingsOf({{"VELMORA_HELPER_SOCKET", bad}}).helperSocketPath(), std::nullopt)
            << bad;
    EXPECT_EQ(settingsOf({}).helperSocketPath(), std::nullopt);
}

TEST(RuntimeSettings, TheSimulatedEngineScriptsAndTheFeedbackDrawAreChecked) {
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", "5099"}}).simulatedDialFailure(),
              5099);
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", "-3"}}).simulatedDialFailure(), -3);
    for (const std::string bad : {"", "50x", " 5", "5 ", "99999999999999999999"})
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", bad}}).simulatedDialFailure(),
                  std::nullopt)
            << bad;
    EXPECT_EQ(settingsOf({}).simulatedDialFailure(), std::nullopt);

    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", "198.51.100.77"}})
                  .simulatedDedicatedSession(),
              "198.51.100.77");
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", "2001:db8::7"}})
                  .simulatedDedicatedSession(),
              "2001:db8::7");
    for (const std::string bad : {"host.example", "198.51.100", "1.2.3.4; rm"})
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", bad}})
                      .simulatedDedicatedSession(),
                  std::nullopt)
            << bad;

    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DROP_AFTER", "8"}}).simulatedDropAfter(),
              std::chrono::seconds(8));
    for (const std::string bad : {"0", "3601", "-5", "8s", ""})
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DROP_AFTER", bad}}).simulatedDropAfter(),
                  std::nullopt)
            << bad;

    EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", "1"}}).feedbackDraw(), 1);
    EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", "99"}}).feedbackDraw(), 99);
    for (const std::string bad : {"0", "100", "-1", "x", ""})
        EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", bad}}).feedbackDraw(), std::nullopt)
            << bad;
}
