#include "tests/install/LayoutChecks.h"

#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/bundle/ProgramLayout.h"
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

    testsupport::TempDir prefix{"velmora-installed"};
};

TEST_F(InstalledLayout, TheLauncherAndTheApplicationFindEachOther) {
    layoutchecks::expectProgramsFindEachOther(prefix.path());
}

TEST_F(InstalledLayout, TheApplicationFindsItsResources) {
    layoutchecks::expectResources(prefix.path());
}

// The installed program finds its web engine, the helper's installer copy and helperctl below
// its own installation, as its build tree's program finds them in the build tree.
TEST_F(InstalledLayout, TheProgramsFilesAreBelowItsOwnInstallation) {
    const auto installedLayout = platform::ProgramLayout::of(prefix / "bin" / "velmora");
    ASSERT_TRUE(installedLayout);
    EXPECT_EQ(installedLayout->kind(), platform::ProgramLayout::Kind::Installed);
    EXPECT_EQ(installedLayout->top(), prefix.path());
    const auto builtLayout =
        platform::ProgramLayout::of(fs::path(VELMORA_BUILD_DIR) / "app" / "velmora");
    ASSERT_TRUE(builtLayout);
    EXPECT_EQ(builtLayout->kind(), platform::ProgramLayout::Kind::BuildTree);
    for (const auto* layout : {&*installedLayout, &*builtLayout}) {
        constexpr const char* plugin = "lib/velmora/" VELMORA_WEBENGINE_PLUGIN_NAME;
        std::string problem;
        const auto pluginFile = layout->file(plugin, plugin, &problem);
        ASSERT_TRUE(pluginFile) << problem;
        EXPECT_TRUE(fs::is_regular_file(*pluginFile)) << plugin;
        const auto helperDir = layout->file(zephhelper::locations::helperDirInPrefix,
                                            zephhelper::locations::helperDirInBuildTree, &problem);
        ASSERT_TRUE(helperDir) << problem;
        EXPECT_TRUE(isExecutable(*helperDir / HelperInfo::CFBundleIdentifier)) << *helperDir;
        const auto helperctl = layout->file(zephhelper::locations::helperctlInPrefix,
                                            zephhelper::locations::helperctlInBuildTree, &problem);
        ASSERT_TRUE(helperctl) << problem;
        EXPECT_TRUE(isExecutable(*helperctl)) << *helperctl;
    }
}

// Installed, the application finds the project's library in lib/ of its own installation, and
// no program or library takes one from a folder that moves with it or with whoever starts it.
TEST_F(InstalledLayout, ItsProgramsTakeLibrariesOnlyFromFixedFolders) {
    EXPECT_THAT(layoutchecks::looseRunPathFolders(prefix.path()), testing::IsEmpty());
    const fs::path program = prefix / "bin" / "velmora";
    EXPECT_EQ(layoutchecks::runPath(program), std::vector<std::string>{(prefix / "lib").string()});
    layoutchecks::expectNothingLoadedFromTheFolderItStartsIn(program);
}

// The same of everything the build made, the tests and tools among it.
TEST(BuildTree, ItsProgramsTakeLibrariesOnlyFromFixedFolders) {
    EXPECT_THAT(layoutchecks::looseRunPathFolders(VELMORA_BUILD_DIR), testing::IsEmpty());
    layoutchecks::expectNothingLoadedFromTheFolderItStartsIn(fs::path(VELMORA_BUILD_DIR) / "app" /
                                                             "velmora");
}

TEST_F(InstalledLayout, TheHelpersFilesAndUnitsAreWhereItsClientLooks) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helperDir = prefix / zephhelper::locations::helperDirInPrefix;
    for (const auto& file : {id, id + ".sig", id + ".socket", id + ".service"})
        EXPECT_TRUE(fs::is_regular_file(helperDir / file)) << (helperDir / file);
    EXPECT_TRUE(isExecutable(helperDir / id));
    const fs::path helperctl = prefix / zephhelper::locations::helperctlInPrefix;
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
