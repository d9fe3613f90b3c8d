#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperInfo.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemonTest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class Helperctl : public helpertest::HelperDaemonTest {
protected:
    // Puts the program and the daemon's socket before the given arguments, so a test passes only
    // the subcommand and its options. The environment entries, written as NAME=value, are added
    // after those the process options already hold.
    platform::ProcessResult run(std::vector<std::string> arguments,
                                std::vector<std::string> environment = {}) {
        arguments.insert(arguments.begin(), {HELPERCTL, "--socket", daemon.socket().string()});
        platform::ProcessOptions options;
        options.environment.insert(options.environment.end(), environment.begin(),
                                   environment.end());
        return platform::runProcess(arguments, options);
    }

    // A root folder whose account files know root alone.
    void makeRoot(const testsupport::TempDir& root) {
        // The etc folder must exist first, because an ofstream does not create missing folders and
        // would fail silently.
        fs::create_directories(root / "etc");
        std::ofstream(root / "etc/passwd") << "root:x:0:0::/root:/bin/sh\n";
        std::ofstream(root / "etc/group") << "root:x:0:\n";
    }
};

} // namespace

TEST_F(Helperctl, NumbersMustBeWholeNumbersInRange) {
    // The cases cover trailing text, a trailing space, a hexadecimal prefix, an empty value, both
    // sides of the range 1 to 65535, a sign, and a number too large for 64 bits.
    for (const std::string port : {"51820; flush ruleset", "51820 ", "0x10", "", "0", "65536", "-1",
                                   "99999999999999999999"}) {
        const auto result = run({"enable", "--server", "10.0.0.1", "--port", port});
        EXPECT_EQ(result.exitStatus, 2) << port;
        EXPECT_THAT(result.standardError, testing::HasSubstr("usage:")) << port;
    }
    // Still empty after all the refusals, so none of them got as far as an nft call.
    EXPECT_EQ(toolFile("nft-calls"), "");

    // The same command with a plain port succeeds, which shows that the port alone caused the
    // refusals above.
    const auto result = run({"enable", "--server", "10.0.0.1", "--port", "51820"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_THAT(toolFile("table"), testing::HasSubstr("udp dport 51820"));
}

TEST_F(Helperctl, EnableSaysWhyItRefusesParametersAndTakesIpsec) {
    // Each entry pairs the options that follow "enable" with the exact reason expected for them.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--server", "255.255.255.255"},
         "255.255.255.255 is the broadcast address, not a server's"},
        {{"--server", "0.0.0.0"}, "0.0.0.0 is the unspecified address, not a server's"},
        {{"--server", "ff02::1"}, "ff02::1 is a multicast address, not a server's"},
        {{"--server", "10.0.0.1", "--tunnel", "lo"}, "the tunnel cannot be the loopback interface"},
        {{"--server", "10.0.0.1", "--protocol", "esp"},
         "\"esp\" is not a protocol of the kill switch"},
    };
    for (const auto& [options, reason] : refused) {
        std::vector<std::string> arguments{"enable"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const auto result = run(arguments);
        EXPECT_EQ(result.exitStatus, 2) << reason;
        // The whole error output is compared, so extra text such as the usage message would fail
        // the test.
        EXPECT_EQ(result.standardError, "helperctl: " + reason + "\n");
    }
    EXPECT_EQ(toolFile("nft-calls"), "");

    // No port is given for ipsec: the expected rules open UDP 500 and 4500, used by IKE and NAT
    // traversal, and the ESP protocol itself.
    const auto result =
        run({"enable", "--server", "10.0.0.1", "--protocol", "ipsec", "--tunnel", "tun0"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_THAT(toolFile("table"), testing::HasSubstr("ip daddr 10.0.0.1 udp dport { 500, 4500 } "
                                                      "accept\n        ip daddr 10.0.0.1 meta "
                                                      "l4proto esp accept\n"));
}

TEST_F(Helperctl, InstallUnderPkexecAddsTheAskingUserToTheClientGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing needs root";
    testsupport::TempDir root("helper-root");
    makeRoot(root);
    const std::string source = helpertest::helperExecutable().parent_path().string();

    // pkexec names the user who asked (here root, the one user both databases know).
    const auto result =
        run({"install", "--root", root.path().string(), "--source", source}, {"PKEXEC_UID=0"});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    // The leading newline in the pattern requires the group to stand on a line of its own after
    // root's entry, with root as its only member. The group number is left open.
    EXPECT_THAT(testsupport::readFile(root / "etc/group"),
                testing::ContainsRegex("\nvelmora:x:[0-9]+:root\n"));

    // Digits followed by a letter must be refused as a whole, not read as user 12. The error has
    // to name the variable.
    const auto unknown =
        run({"install", "--root", root.path().string(), "--source", source}, {"PKEXEC_UID=12x"});
    EXPECT_EQ(unknown.exitStatus, 1);
    EXPECT_THAT(unknown.standardError, testing::HasSubstr("PKEXEC_UID"));
}

// An installation over the Debian package's helper says that its units take precedence, and
// uninstall removes them, after which the package's socket serves again.
TEST_F(Helperctl, UninstallUndoesInstallAndNamesThePackagesHelper) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing needs root";
    testsupport::TempDir root("helper-root");
    makeRoot(root);
    const std::string id = HelperInfo::CFBundleIdentifier;
    // The packaged paths are absolute. Joining one to root unchanged would discard root and point
    // at the real system, hence relative_path().
    const fs::path packaged =
        root / fs::path(zephhelper::locations::packagedHelperPath).relative_path();
    const fs::path packagedUnits =
        root / fs::path(zephhelper::locations::packagedUnitDirectory).relative_path();
    fs::create_directories(packaged.parent_path());
    std::ofstream(packaged) << "the package's helper";
    fs::create_directories(packagedUnits);
    // The [Install] section ties the package's socket to sockets.target, whose wants folder is
    // checked after the uninstall.
    std::ofstream(packagedUnits / (id + ".socket")) << "[Install]\nWantedBy=sockets.target\n";

    const std::string source = helpertest::helperExecutable().parent_path().string();
    const auto installed = run({"install", "--root", root.path().string(), "--source", source});
    // An ASSERT, because the uninstall below proves nothing if the install failed.
    ASSERT_EQ(installed.exitStatus, 0) << installed.standardError;
    EXPECT_THAT(installed.standardOutput, testing::HasSubstr("take precedence over the package's"));
    EXPECT_THAT(installed.standardOutput, testing::HasSubstr("helperctl uninstall"));

    const auto removed = run({"uninstall", "--root", root.path().string()});
    ASSERT_EQ(removed.exitStatus, 0) << removed.standardError;
    const fs::path units = root / "etc/systemd/system";
    // Each installed file must be both reported as removed and really gone: the two units, the
    // helper and its .sig file.
    for (const fs::path& file :
         {units / (id + ".socket"), units / (id + ".service"), root / "usr/local/sbin" / id,
          root / "usr/local/sbin" / (id + ".sig")}) {
        EXPECT_THAT(removed.standardOutput, testing::HasSubstr("removed " + file.string()));
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_THAT(removed.standardOutput, testing::HasSubstr("serves again"));
    // is_symlink looks at the link itself, so the check does not depend on whether its target
    // resolves outside the temporary root.
    EXPECT_TRUE(fs::is_symlink(units / "sockets.target.wants" / (id + ".socket")));

    // Uninstalling twice is not an error: the second run finds nothing, says so and still exits
    // with 0.
    const auto again = run({"uninstall", "--root", root.path().string()});
    EXPECT_EQ(again.exitStatus, 0) << again.standardError;
    EXPECT_THAT(again.standardOutput, testing::HasSubstr("nothing to remove"));
}
