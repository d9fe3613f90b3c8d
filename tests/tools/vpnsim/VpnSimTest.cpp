#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

class VpnSim : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(inventory) << inventorygen::generateInventory({}).dump();
    }

    platform::ProcessResult run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VPNSIM_PROGRAM);
        return platform::runProcess(arguments);
    }

    // The printed lines without their time stamps and packet reports.
    static std::vector<std::string> callbacks(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        const std::regex stamp(R"(^\+\d+\.\d{3}s (.*)$)");
        for (std::string line; std::getline(in, line);) {
            std::smatch match;
            EXPECT_TRUE(std::regex_match(line, match, stamp)) << line;
            if (match.size() == 2 && match[1].str().rfind("packets: ", 0) != 0)
                lines.push_back(match[1]);
        }
        return lines;
    }

    testsupport::TempDir dir;
    std::string inventory = (dir / "inventory.json").string();
};

TEST_F(VpnSim, PrintsAScriptedSessionCallbackByCallback) {
    auto result = run({"--inventory", inventory, "--country", "DE", "--protocol", "UDP",
                       "--fallback", "--fail-dial", "5030", "--drop-after", "1", "--reconnect",
                       "--hold", "3", "--time-scale", "0.02"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const std::vector<std::string> expected = {
        "initialized",
        "connect accepted, session *",
        "state 2 (connecting)",
        "connecting",
        "redialing after UDP: error 5030 (The VPN server could not be reached.)",
        "state 4 (reasserting)",
        "state 3 (connected)",
        "connected to Germany, Germany City * over IKEV, session *",
        "state 1 (disconnected)",
        "disconnected: the connection dropped",
        "reconnecting",
        "state 12 (reconnecting)",
        "connecting",
        "state 3 (connected)",
        "connected to Germany, Germany City * over UDP, session *",
        "disconnecting",
        "state 5 (disconnecting)",
        "state 1 (disconnected)",
        "disconnected: by the user",
        "session ended",
    };
    const auto lines = callbacks(result.standardOutput);
    ASSERT_EQ(lines.size(), expected.size()) << result.standardOutput;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // '*' stands for any text.
        std::string wildcard =
            std::regex_replace(expected[i], std::regex(R"([.()+?\[\]])"), R"(\$&)");
        wildcard = std::regex_replace(wildcard, std::regex(R"(\*)"), ".*");
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(wildcard)))
            << "line " << i << ": " << lines[i] << "\nexpected: " << expected[i];
    }
    EXPECT_NE(result.standardOutput.find("packets: "), std::string::npos);
}

TEST_F(VpnSim, ReportsAnUnreachableInternetAndFailedAttempts) {
    auto result = run({"--inventory", inventory, "--smart", "--no-internet", "--hold", "0",
                       "--time-scale", "0.02"});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_NE(result.standardOutput.find("unable to access the internet through "),
              std::string::npos)
        << result.standardOutput;

    result = run({"--inventory", inventory, "--country", "ZZ", "--time-scale", "0.02"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("dial error: error 5020"), std::string::npos)
        << result.standardOutput;

    result = run(
        {"--inventory", inventory, "--city", "1000", "--protocol", "PPTP", "--time-scale", "0.02"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("connect refused: error 5012"), std::string::npos)
        << result.standardOutput;
}

TEST_F(VpnSim, RefusesBadArgumentsAndInventories) {
    EXPECT_EQ(run({"--inventory", inventory}).exitStatus, 2);
    EXPECT_EQ(run({"--inventory", inventory, "--country", "DE", "--smart"}).exitStatus, 2);
    EXPECT_EQ(run({"--country", "DE"}).exitStatus, 2);

    std::ofstream(dir / "bad.json") << R"({"countries": [{"name": "no slug"}]})";
    auto result = run({"--inventory", (dir / "bad.json").string(), "--country", "DE"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("country"), std::string::npos) << result.standardError;

    result = run({"--inventory", (dir / "missing.json").string(), "--country", "DE"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("cannot read"), std::string::npos);
}

} // namespace
