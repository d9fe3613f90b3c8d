#include "tests/install/LayoutChecks.h"

#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

using layoutchecks::isExecutable;
using layoutchecks::keyValue;

class InstalledLayout : public ::testing::Test {
protected:
    void SetUp() override {
        const auto result =
            platform::runProcess({VELMORA_CMAKE_COMMAND, "--install", VELMORA_BUILD_DIR, "--prefix",
                                  prefix.path().string()});
        ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    }

    // Where the installed tree holds what the build expects at `configured`, an absolute path
    // below the configured install prefix.
    fs::path installed(const fs::path& configured) const {
        return prefix / configured.lexically_relative(VELMORA_CONFIGURED_PREFIX).string();
    }

    testsupport::TempDir prefix{"velmora-installed"};
};

TEST_F(InstalledLayout, TheLauncherAndTheApplicationFindEachOther) {
    layoutchecks::expectProgramsFindEachOther(prefix.path());
}

TEST_F(InstalledLayout, TheApplicationFindsItsResources) {
    layoutchecks::expectResources(prefix.path());
}

TEST_F(InstalledLayout, TheHelpersFilesAndUnitsAreWhereItsClientLooks) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helperDir = installed(zephhelper::locations::installedHelperDir);
    for (const auto& file : {id, id + ".sig", id + ".socket", id + ".service"})
        EXPECT_TRUE(fs::is_regular_file(helperDir / file)) << (helperDir / file);
    EXPECT_TRUE(isExecutable(helperDir / id));
    const fs::path helperctl = installed(zephhelper::locations::installedHelperctl);
    EXPECT_TRUE(isExecutable(helperctl)) << helperctl;
    EXPECT_TRUE(fs::is_regular_file(helperctl.string() + ".sig"));
    // The helper serves only programs signed like itself, the application among them.
    const auto helperSigners = helpertest::validSigners(helperDir / id);
    EXPECT_FALSE(helperSigners.empty());
    EXPECT_EQ(helpertest::validSigners(prefix / "bin" / "velmora"), helperSigners);

    // The socket the client dials, the program the installer puts in place, the rule folder
    // the daemon uses.
    const std::string socket = testsupport::readFile(helperDir / (id + ".socket"));
    EXPECT_EQ(keyValue(socket, "ListenStream"), HelperProtocol::defaultSocketPath()) << socket;
    const std::string service = testsupport::readFile(helperDir / (id + ".service"));
    EXPECT_EQ(keyValue(service, "ExecStart"), zephhelper::HelperInstaller::helperPath("/").string())
        << service;
    EXPECT_EQ("/var/lib/" + keyValue(service, "StateDirectory"),
              HelperProtocol::defaultRuleDirectory())
        << service;
}

} // namespace
