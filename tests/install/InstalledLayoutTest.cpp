#include "frameworks/ZephHelperFramework/HelperInstaller.h"
#include "frameworks/ZephHelperFramework/HelperLocations.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "launcher/AppDelegate.h"
#include "platform/bundle/Bundle.h"
#include "platform/loginitems/LoginItem.h"
#include "platform/posix/Process.h"
#include "tests/helpertool/support/HelperDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The value of `key=` in a unit file's text; empty when missing.
std::string unitValue(const std::string& unit, const std::string& key) {
    const std::string marker = "\n" + key + "=";
    const auto at = ("\n" + unit).find(marker);
    if (at == std::string::npos)
        return {};
    const auto start = at + marker.size() - 1;
    return unit.substr(start, unit.find('\n', start) - start);
}

bool isExecutable(const fs::path& file) {
    return fs::is_regular_file(file) && ::access(file.c_str(), X_OK) == 0;
}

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
    const fs::path program = prefix / "bin" / "velmora";
    const fs::path launcher = prefix / "Library" / "LoginItems" / "VelmoraLauncher";
    ASSERT_TRUE(isExecutable(program));
    ASSERT_TRUE(isExecutable(launcher));

    const auto started = VelmoraLauncher::AppDelegate::mainApplicationPath(
        launcher, platform::Bundle::main()->applicationName());
    ASSERT_TRUE(started);
    ASSERT_TRUE(fs::exists(*started)) << started->string();
    EXPECT_EQ(fs::canonical(*started), fs::canonical(program));

    const fs::path registered = platform::LoginItem::launcherPathForApplication(program);
    ASSERT_TRUE(fs::exists(registered)) << registered.string();
    EXPECT_EQ(fs::canonical(registered), fs::canonical(launcher));
}

TEST_F(InstalledLayout, TheApplicationFindsItsResources) {
    const platform::Bundle bundle({}, {prefix / "share" / "velmora"});
    for (const auto& [name, type, folder] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"default", "realm", ""},
             {"CloudService-Info", "json", ""},
             {"DislikeReasons", "json", ""},
             {"theme", "json", ""},
             {"countries", "json", ""},
             {"en", "json", "strings"},
             {"AppIcon", "svg", "images"},
             {"zw", "svg", "images/flags"}})
        EXPECT_TRUE(bundle.pathForResource(name, type, folder)) << folder << "/" << name;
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
    EXPECT_EQ(unitValue(socket, "ListenStream"), HelperProtocol::defaultSocketPath()) << socket;
    const std::string service = testsupport::readFile(helperDir / (id + ".service"));
    EXPECT_EQ(unitValue(service, "ExecStart"),
              zephhelper::HelperInstaller::helperPath("/").string())
        << service;
    EXPECT_EQ("/var/lib/" + unitValue(service, "StateDirectory"),
              HelperProtocol::defaultRuleDirectory())
        << service;
}

} // namespace
