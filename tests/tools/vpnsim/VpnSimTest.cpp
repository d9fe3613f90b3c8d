/*
 * Runs the simulator program as a child process and judges it only by exit status and printed
 * text. Each test writes a freshly generated inventory into its own temporary directory, passes
 * the path on the command line, and compares the output once time stamps and packet reports are
 * stripped. The expectations separate three outcomes: status 0 for a session that ran, 1 for a
 * connection that was refused or failed, and 2 for arguments or an inventory the program cannot
 * use.
 */
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"
#include "tools/inventorygen/InventoryGenerator.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

class VpnSim : public ::testing::Test {
protected:
    void SetUp() override {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a child process opens the file.
        std::ofstream(inventory) << inventorygen::generateInventory({}).dump();
    }

    platform::ProcessResult run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VPNSIM_PROGRAM);
        return platform::runProcess(arguments);
    }

    // The printed lines without their time stamps ("+1.234s ") and packet reports.
    static std::vector<std::string> callbacks(const std::string& output) {
        // A stamp must be a plus sign, then digits and dots up to the first "s ". In "+1.234s
        // connecting" that is found at index 6, so erasing 8 characters leaves "connecting". A
        // line without a stamp fails the test and is left out, but the remaining lines are still
        // collected.
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            const auto end = line.find("s ");
            const bool stamped = line.size() > 1 && line[0] == '+' && end != std::string::npos &&
                                 line.find_first_not_of("0123456789.", 1) == end;
            EXPECT_TRUE(stamped) << line;
            if (!stamped)
                continue;
            line.erase(0, end + 2);
            if (line.rfind("packets: ", 0) != 0)
                lines.push_back(line);
        }
        return lines;
    }

    // Whether `text` matches `pattern`, in which '*' stands for any text.
    static bool matches(std::string_view text, std::string_view pattern) {
        // The part before the star must match exactly, then each possible length for the star is
        // tried on the rest. For "session 42" against "session *" the loop starts at 8 and
        // succeeds at 10, where both remainders are empty; that is why it runs up to and including
        // the text's size. A text shorter than the prefix has already failed the comparison, so
        // substr never starts past the end.
        const auto star = pattern.find('*');
        if (star == std::string_view::npos)
            return text == pattern;
        if (text.substr(0, star) != pattern.substr(0, star))
            return false;
        for (std::size_t skip = star; skip <= text.size(); ++skip)
            if (matches(text.substr(skip), pattern.substr(star + 1)))
                return true;
        return false;
    }

    // Must stay declared before the inventory path, whose initializer uses it.
    testsupport::TempDir dir;
    std::string inventory = (dir / "inventory.json").string();
};

TEST_F(VpnSim, PrintsAScriptedSessionCallbackByCallback) {
    // The failed dial hits the first UDP attempt, so the fallback connects over IKEV. After the
    // drop, the reconnection starts again with UDP and succeeds, which shows that the failure
    // applies to one dial and the fallback is not kept.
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
    // Equal sizes have to be established first, because the loop indexes both lists together.
    ASSERT_EQ(lines.size(), expected.size()) << result.standardOutput;
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(matches(lines[i], expected[i]))
            << "line " << i << ": " << lines[i] << "\nexpected: " << expected[i];
    // Packet lines were dropped from the compared list, so their presence is checked in the raw
    // output.
    EXPECT_NE(result.standardOutput.find("packets: "), std::string::npos);
}

TEST_F(VpnSim, ReportsAnUnreachableInternetAndFailedAttempts) {
    // A tunnel without internet behind it still counts as a session that ran, hence status 0 along
    // with the message.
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

    // Here the request itself is refused, while the unknown country above fails later as a dial
    // error; both end with status 1.
    result = run(
        {"--inventory", inventory, "--city", "1000", "--protocol", "PPTP", "--time-scale", "0.02"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("connect refused: error 5012"), std::string::npos)
        << result.standardOutput;
}

TEST_F(VpnSim, RefusesBadArgumentsAndInventories) {
    // In turn: no target, two competing targets, and a target without any inventory source.
    EXPECT_EQ(run({"--inventory", inventory}).exitStatus, 2);
    EXPECT_EQ(run({"--inventory", inventory, "--country", "DE", "--smart"}).exitStatus, 2);
    EXPECT_EQ(run({"--country", "DE"}).exitStatus, 2);

    // Valid JSON that lacks a required field: the message has to name the kind of entry at fault.
    std::ofstream(dir / "bad.json") << R"({"countries": [{"name": "no slug"}]})";
    auto result = run({"--inventory", (dir / "bad.json").string(), "--country", "DE"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("country"), std::string::npos) << result.standardError;

    result = run({"--inventory", (dir / "missing.json").string(), "--country", "DE"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("cannot read"), std::string::npos);
}

} // namespace
