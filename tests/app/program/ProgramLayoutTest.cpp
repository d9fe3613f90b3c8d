/*
 * Checks that the path the launcher derives from its own location leads to the real program, first
 * in the build tree, then in a temporary prefix filled by the install scripts.
 */
#include "launcher/AppDelegate.h"
#include "platform/bundle/Bundle.h"
#include "platform/posix/Process.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// The launcher's path derivation, from where the launcher is, names the program.
void expectLauncherFindsProgram(const fs::path& launcher, const fs::path& program) {
    const auto derived = VelmoraLauncher::AppDelegate::mainApplicationPath(
        launcher, platform::Bundle::main()->applicationName());
    // A failed ASSERT leaves only this helper, not the calling test, so callers make it their last
    // step.
    ASSERT_TRUE(derived);
    ASSERT_TRUE(fs::exists(*derived)) << derived->string();
    // Resolving symlinks and dot segments lets different spellings of one file compare equal.
    EXPECT_EQ(fs::canonical(*derived), fs::canonical(program));
}

TEST(ProgramLayout, TheLauncherFindsTheProgramInTheBuildTree) {
    expectLauncherFindsProgram(VELMORA_LAUNCHER, VELMORA_PROGRAM);
}

TEST(ProgramLayout, TheLauncherFindsTheProgramInTheInstalledTree) {
    testsupport::TempDir prefix("velmora-install");
    // Both scripts share one prefix because the derivation must get from
    // Library/LoginItems/VelmoraLauncher to bin/velmora within it.
    for (const char* script : {VELMORA_APP_INSTALL_SCRIPT, VELMORA_LAUNCHER_INSTALL_SCRIPT}) {
        const auto result = platform::runProcess(
            {VELMORA_CMAKE_COMMAND, "-DCMAKE_INSTALL_PREFIX=" + prefix.path().string(), "-P",
             script});
        ASSERT_EQ(result.exitStatus, 0) << result.standardOutput << result.standardError;
    }
    const fs::path program = prefix / "bin" / "velmora";
    ASSERT_TRUE(fs::is_regular_file(program));
    expectLauncherFindsProgram(prefix / "Library" / "LoginItems" / "VelmoraLauncher", program);
}

} // namespace
