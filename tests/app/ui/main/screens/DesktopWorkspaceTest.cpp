#include "app/ui/main/screens/DesktopWorkspace.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

namespace {

using DesktopWorkspaceTest = testsupport::ScreenTest;

// The program gets its arguments as they are: nothing in them is run by a shell.
TEST_F(DesktopWorkspaceTest, StartsAProgramWithItsArgumentsAsTheyAre) {
    testsupport::TempDir dir;
    const auto literal = dir / "a; touch injected $(touch substituted)";
    DesktopWorkspace workspace;
    ASSERT_TRUE(workspace.launchApplication("/usr/bin/touch", {literal.string()}));
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(literal); }));
    EXPECT_FALSE(std::filesystem::exists("injected"));
    EXPECT_FALSE(std::filesystem::exists("substituted"));
    EXPECT_FALSE(std::filesystem::exists(dir / "injected"));
    EXPECT_FALSE(workspace.launchApplication("/bin/sh", {"-c", "touch " + (dir / "x").string()}));
    EXPECT_FALSE(workspace.openURL("file:///etc/hostname"));
}

} // namespace
