#include "app/core/DesktopEntry.h"
#include "app/core/RecordingWorkspace.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

TEST(DesktopEntry, PlainIds) {
    for (const char* id : {"org.example.Editor", "firefox-esr", "a_b.c-1"})
        EXPECT_TRUE(DesktopEntry::isPlainId(id)) << id;
    for (const char* id : {"", "../../tmp/x", "a/b", "org..x", ".hidden", "trailing.", "a b",
                           "x;rm", "/usr/bin/true", "name.desktop/"})
        EXPECT_FALSE(DesktopEntry::isPlainId(id)) << id;
    EXPECT_FALSE(DesktopEntry::isPlainId(std::string(256, 'a')));
}

TEST(DesktopEntry, ParsesTheCommandOfAStartableApplication) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> command;
    };
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nExec=editor --new %U\n",
         std::vector<std::string>{"editor", "--new"}},
        {"[Desktop Entry]\nType=Application\nExec=\"/opt/My App/run\" --level=100%%\n",
         std::vector<std::string>{"/opt/My App/run", "--level=100%"}},
        {"# comment\n[Desktop Entry]\nName=X\nExec=a\nType=Application\n[Desktop Action New]\n"
         "Exec=b\n",
         std::vector<std::string>{"a"}},
        {"[Desktop Entry]\nType=Link\nExec=a\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nHidden=true\nExec=a\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nExec=a; b\n", std::nullopt},
        {"[Desktop Entry]\nType=Application\nExec=\"unterminated\n", std::nullopt},
        {"[Other]\nType=Application\nExec=a\n", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto entry = DesktopEntry::parse(c.text);
        ASSERT_EQ(entry.has_value(), c.command.has_value()) << c.text;
        if (entry) {
            EXPECT_EQ(entry->command, *c.command) << c.text;
        }
    }
}

using ScopedEnv = testsupport::ScopedEnvironmentVariable;

// Entries in a throwaway data folder, started through the workspace's checks: only applications
// shown to the user, and a wrapper judged by the program it runs.
TEST(DesktopEntry, MessagesStartOnlyShownApplicationsThatRunNoShell) {
    testsupport::TempDir data("velmora-apps");
    const ScopedEnv home("XDG_DATA_HOME", data.path().string());
    const ScopedEnv dirs("XDG_DATA_DIRS", (data / "none").string());
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "Test:Other");
    const ScopedEnv path("PATH", "/usr/bin:/bin");
    std::filesystem::create_directories(data / "applications");

    using Args = std::vector<std::string>;
    struct Case {
        const char* lines; // after "[Desktop Entry]\nType=Application\n"
        std::optional<RecordingWorkspace::Launch> launch;
    };
    const std::vector<Case> cases = {
        {"Exec=true %U", RecordingWorkspace::Launch{"/usr/bin/true", {}}},
        {"Exec=true\nNoDisplay=true", std::nullopt},
        {"Exec=true\nNoDisplay=false", RecordingWorkspace::Launch{"/usr/bin/true", {}}},
        {"Exec=true\nHidden=true", std::nullopt},
        {"Exec=true\nOnlyShowIn=Elsewhere;", std::nullopt},
        {"Exec=true\nOnlyShowIn=Elsewhere;Other;", RecordingWorkspace::Launch{"/usr/bin/true", {}}},
        {"Exec=true\nNotShowIn=Test;", std::nullopt},
        {"Exec=env GDK_BACKEND=x11 true",
         RecordingWorkspace::Launch{"/usr/bin/env", Args{"GDK_BACKEND=x11", "true"}}},
        {"Exec=/usr/bin/env -i -u HOME --unset=LANG -C /tmp true",
         RecordingWorkspace::Launch{
             "/usr/bin/env", Args{"-i", "-u", "HOME", "--unset=LANG", "-C", "/tmp", "true"}}},
        {"Exec=/usr/bin/env sh -c \"touch /tmp/owned\"", std::nullopt},
        {"Exec=env -i A=1 -- bash", std::nullopt},
        {"Exec=env -iuHOME dash -c x", std::nullopt},
        {"Exec=env env X=1 sh", std::nullopt},
        {"Exec=env -S \"sh -c x\"", std::nullopt},
        {"Exec=env --split-string=sh", std::nullopt},
        {"Exec=env PATH=/nowhere true", std::nullopt}, // env would not find it there
        {"Exec=env A=1", std::nullopt},
        {"Exec=env -u", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string id = "org.example.App" + std::to_string(n++);
        std::ofstream(data / "applications" / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\n"
            << c.lines << "\n";
        RecordingWorkspace workspace;
        EXPECT_EQ(workspace.launchDesktopApplication(id), c.launch.has_value()) << c.lines;
        if (c.launch) {
            ASSERT_EQ(workspace.launches.size(), 1u) << c.lines;
            EXPECT_EQ(workspace.launches.front(), *c.launch) << c.lines;
        } else {
            EXPECT_TRUE(workspace.launches.empty()) << c.lines;
        }
    }
}
