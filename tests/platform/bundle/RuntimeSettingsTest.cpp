/*
 * Checks how named variables change a program's built-in settings. Each test builds a
 * RuntimeSettings over an in-memory map, so nothing depends on the real process environment, and
 * then asks one question of it. Address variables are first judged by addressProblem and then
 * merged into an info dictionary by applyTo, which hands back the result for comparison with the
 * built-in one. The remaining accessors parse a single variable each and return an empty optional
 * for a value that is missing or out of form.
 */
#include "platform/bundle/RuntimeSettings.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using platform::Bundle;
using platform::RuntimeSettings;

namespace {

// The lambda captures the map by copy, so the returned settings stay usable after the parameter is
// gone. A name missing from the map yields nullopt while a name mapped to "" yields an empty
// string, which lets the tests tell unset from empty.
RuntimeSettings settingsOf(std::map<std::string, std::string> variables) {
    return RuntimeSettings([variables](const std::string& name) -> std::optional<std::string> {
        auto it = variables.find(name);
        return it == variables.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
}

// Only some of the keys that applyTo can set are present here, so a test that finds "Cloud Host
// URL" afterwards knows the key was added and not merely overwritten.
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
                                  {"VELMORA_API_HOST_URL", "https://10.0.0.1/account"}})
                          .applyTo(built);
    // The suffix belongs to the key: some addresses are the bare base, "Inventory API URL" keeps a
    // closing slash as its built-in value does, and "Release Code" is no address and must come
    // through untouched.
    const std::map<std::string, std::string> expected = {
        {"Gateway Host URL", "http://127.0.0.1:9000/gateway"},
        {"API Host URL", "https://10.0.0.1/account"},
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

// An address is one the HTTP client takes, and https, or plain http to this computer only:
// anything else is named in one line (the program ends on it) and never applied.
TEST(RuntimeSettings, AddressesAreHttpsOrPlainHttpOnlyToThisComputer) {
    // Plain http passes for the whole 127.x.x.x range, for [::1] and for localhost in either
    // letter case, while https passes for other hosts too, numeric ones included. Leading zeros in
    // a port are tolerated, so 008471 is taken.
    const std::vector<std::string> accepted = {
        "https://gateway.example.net", "https://10.0.0.1:8443/x",    "http://127.0.0.1:8471",
        "http://127.1.2.3/",           "http://localhost:9000/api/", "http://LocalHost",
        "http://[::1]:8471",           "https://[2001:db8::1]/x",    "http://127.0.0.1:008471"};
    const std::vector<std::string> refused = {"http://gateway.example.com",
                                              "http://10.0.0.1:8471",
                                              "http://[2001:db8::1]:80",
                                              "http://127.0.0.1.evil.example",
                                              "http://localhost.evil.example",
                                              "http://127.0.0.1@evil.example",
                                              "http://evil.example\\@127.0.0.1",
                                              "http://evil.example#@127.0.0.1",
                                              "http://127.0.0.1:80:81",
                                              "http://[::1",
                                              "ftp://127.0.0.1",
                                              "127.0.0.1:8471",
                                              "http://",
                                              "https://",
                                              "https://host/a b",
                                              "http://host\nX: y",
                                              "HTTP://127.0.0.1",
                                              "https://ex\xc2\xa0"
                                              "ample.com",
                                              "https://exa_mple.com",
                                              "https://[::1]:0",
                                              "http://127.1:8471",
                                              "https://user@host.example"};
    // Each variable is tried alone, so the shared base and the single-address variables are shown
    // to obey the same rule.
    for (const char* variable : {"VELMORA_SERVICE_URL", "VELMORA_GATEWAY_HOST_URL",
                                 "VELMORA_INVENTORY_API_URL", "VELMORA_WEB_URL"}) {
        for (const auto& good : accepted) {
            const auto settings = settingsOf({{variable, good}});
            EXPECT_EQ(settings.addressProblem(), std::nullopt) << variable << "=" << good;
            // Accepting an address is not enough; the dictionary must really change, which would
            // catch a variable that passes the check but is never applied.
            EXPECT_NE(settings.applyTo(built), built) << variable << "=" << good;
        }
        for (const auto& bad : refused) {
            const auto settings = settingsOf({{variable, bad}});
            const auto problem = settings.addressProblem();
            // A fatal assertion, because the lines below dereference the optional.
            ASSERT_TRUE(problem) << variable << "=" << bad;
            EXPECT_NE(problem->find(variable), std::string::npos) << *problem;
            // This matters most for the refused value that itself holds a line feed: the message
            // must not carry that line feed through.
            EXPECT_EQ(problem->find('\n'), std::string::npos) << *problem;
            // A refused value leaves the dictionary exactly as built, even when the caller applies
            // the settings in spite of the reported problem.
            EXPECT_EQ(settings.applyTo(built), built) << variable << "=" << bad;
        }
    }
    // An international name is told as such.
    const auto international = settingsOf({{"VELMORA_SERVICE_URL", "https://b\xc3\xbc"
                                                                   "cher.example"}})
                                   .addressProblem();
    ASSERT_TRUE(international);
    // The whole text is pinned here, whereas the loop above asks only that the variable be named.
    // The bytes \xc3\xbc are one non-ASCII letter in UTF-8, and the message describes the host
    // without repeating it.
    EXPECT_EQ(*international,
              "velmora: VELMORA_SERVICE_URL cannot be used: not a web address the program uses: "
              "its host is not ASCII; international names are not converted, so write the name "
              "in its ASCII form (\"xn--\")");
    // One refused address among good ones is still named.
    EXPECT_TRUE(settingsOf({{"VELMORA_SERVICE_URL", "http://127.0.0.1:8471"},
                            {"VELMORA_TOKEN_HOST_URL", "http://token.example.com"}})
                    .addressProblem());
    // Unset and empty are no setting.
    EXPECT_EQ(settingsOf({}).addressProblem(), std::nullopt);
    EXPECT_EQ(settingsOf({{"VELMORA_SERVICE_URL", ""}}).addressProblem(), std::nullopt);
    EXPECT_EQ(settingsOf({{"VELMORA_SERVICE_URL", ""}}).applyTo(built), built);
}

TEST(RuntimeSettings, TheHelperSocketMustBeAnAbsolutePath) {
    // The path is only read from the variable and returned; no socket has to exist at that place.
    EXPECT_EQ(settingsOf({{"VELMORA_HELPER_SOCKET", "/tmp/x/helper.sock"}}).helperSocketPath(),
              std::filesystem::path("/tmp/x/helper.sock"));
    // A relative path would mean a different file in each working directory, so it counts as no
    // setting, just like the empty string.
    for (const std::string bad : {"", "helper.sock", "./run/helper.sock"})
        EXPECT_EQ(settingsOf({{"VELMORA_HELPER_SOCKET", bad}}).helperSocketPath(), std::nullopt)
            << bad;
    EXPECT_EQ(settingsOf({}).helperSocketPath(), std::nullopt);
}

TEST(RuntimeSettings, TheSimulatedEngineScriptsAndTheFeedbackDrawAreChecked) {
    // The number comes back as given, and negative values are valid as well.
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", "5099"}}).simulatedDialFailure(),
              5099);
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", "-3"}}).simulatedDialFailure(), -3);
    // The whole string must be the number: blanks on either side, which some parsers skip, make it
    // invalid. The twenty-digit value is beyond 64 bits and gives no result instead of a clamped
    // or wrapped one.
    for (const std::string bad : {"", "50x", " 5", "5 ", "99999999999999999999"})
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_FAILURE", bad}}).simulatedDialFailure(),
                  std::nullopt)
            << bad;
    EXPECT_EQ(settingsOf({}).simulatedDialFailure(), std::nullopt);

    // Only a literal IPv4 or IPv6 address is returned, in the spelling it was given. A host name,
    // an address with three parts or one with text after it yields nullopt.
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", "198.51.100.77"}})
                  .simulatedDedicatedSession(),
              "198.51.100.77");
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", "2001:db8::7"}})
                  .simulatedDedicatedSession(),
              "2001:db8::7");
    for (const std::string bad : {"host.example", "198.51.100", "1.2.3.4; rm"})
        EXPECT_EQ(
            settingsOf({{"VELMORA_SIMULATED_DEDICATED_SESSION", bad}}).simulatedDedicatedSession(),
            std::nullopt)
            << bad;

    // Both durations are whole seconds written without a unit, so "8" means eight seconds and "8s"
    // is invalid.
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DROP_AFTER", "8"}}).simulatedDropAfter(),
              std::chrono::seconds(8));
    EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_DELAY", "45"}}).simulatedDialDelay(),
              std::chrono::seconds(45));
    // Zero and 3601 lie just outside the range, which places the upper limit at one hour.
    for (const std::string bad : {"0", "3601", "-5", "8s", ""}) {
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DROP_AFTER", bad}}).simulatedDropAfter(),
                  std::nullopt)
            << bad;
        EXPECT_EQ(settingsOf({{"VELMORA_SIMULATED_DIAL_DELAY", bad}}).simulatedDialDelay(),
                  std::nullopt)
            << bad;
    }

    // The two accepted values are the ends of the range: 1 and 99 pass, while their neighbours 0
    // and 100 do not.
    EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", "1"}}).feedbackDraw(), 1);
    EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", "99"}}).feedbackDraw(), 99);
    for (const std::string bad : {"0", "100", "-1", "x", ""})
        EXPECT_EQ(settingsOf({{"VELMORA_FEEDBACK_DRAW", bad}}).feedbackDraw(), std::nullopt) << bad;
}

// The end hold keeps a process and its locks after its end: only a development build reads it.
TEST(RuntimeSettings, TheEndHoldIsReadOnlyInADevelopmentBuild) {
    // The value itself is valid, so every nullopt in the release loop comes from the release code
    // alone. An empty release code does not count as development.
    const auto holding = settingsOf({{"VELMORA_END_HOLD", "2"}});
    EXPECT_EQ(holding.endHold("DEV"), std::chrono::seconds(2));
    for (const char* release : {"PRODUCTION", "BETA", "QA", ""})
        EXPECT_EQ(holding.endHold(release), std::nullopt) << release;
    // Here the release is DEV, so the refusal can only come from the value; the limits are those
    // of the simulated durations.
    for (const std::string bad : {"0", "3601", "2s"})
        EXPECT_EQ(settingsOf({{"VELMORA_END_HOLD", bad}}).endHold("DEV"), std::nullopt) << bad;
}

// A further CA would let whoever sets it read the program's traffic: only a development build
// trusts it.
TEST(RuntimeSettings, TheExtraCaFileIsReadOnlyInADevelopmentBuild) {
    // The same path is offered to every release, which leaves the release code as the only reason
    // for a different answer.
    const auto trusting = settingsOf({{"VELMORA_EXTRA_CA_FILE", "/tmp/run/ca.pem"}});
    EXPECT_EQ(trusting.extraCaFile("DEV"), std::filesystem::path("/tmp/run/ca.pem"));
    for (const char* release : {"PRODUCTION", "BETA", "QA", ""})
        EXPECT_EQ(trusting.extraCaFile(release), std::nullopt) << release;
    // Even in a development build the path must be absolute, as for the helper socket.
    for (const std::string bad : {"ca.pem", "./ca.pem", ""})
        EXPECT_EQ(settingsOf({{"VELMORA_EXTRA_CA_FILE", bad}}).extraCaFile("DEV"), std::nullopt)
            << bad;
}
