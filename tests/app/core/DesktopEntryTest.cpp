/*
 * Checks how desktop entries are read and which of them may be launched. The first tests take ids
 * and entry texts on their own; the large one builds application folders under a temporary root,
 * points the environment at them and launches by id through a workspace that records the command
 * instead of running it. An entry therefore passes through the lookup by folder, the parsing of
 * its command and the search for the program on PATH before a launch is recorded. The environment
 * must be set before the lookup, as it decides which folders count.
 */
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
    // An id becomes part of a file name, so separators, spaces and shell characters are refused,
    // as are dots at either end or doubled. A single dot between parts is fine.
    for (const char* id : {"", "../../tmp/x", "a/b", "org..x", ".hidden", "trailing.", "a b",
                           "x;rm", "/usr/bin/true", "name.desktop/"})
        EXPECT_FALSE(DesktopEntry::isPlainId(id)) << id;
    // Every character here is allowed, so it is the length of 256 alone that refuses it.
    EXPECT_FALSE(DesktopEntry::isPlainId(std::string(256, 'a')));
}

TEST(DesktopEntry, ParsesTheCommandOfAStartableApplication) {
    struct Case {
        std::string text;
        // Empty when the text must be refused, which differs from a command with no arguments.
        std::optional<std::vector<std::string>> command;
    };
    // Field codes such as %U and %i vanish, and an argument made of nothing else goes with them,
    // but a quoted empty argument stays: editor %i "" %f --x=%c %U gives editor, an empty string
    // and --x=. A doubled %% becomes one %. Only the [Desktop Entry] group is read, so Exec=b of
    // the action is ignored. Unquoted shell characters and an open quote refuse the whole entry.
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nType=Application\nExec=editor --new %U\n",
         std::vector<std::string>{"editor", "--new"}},
        {"[Desktop Entry]\nType=Application\nExec=editor %i \"\" %f --x=%c %U\n",
         std::vector<std::string>{"editor", "", "--x="}},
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
        // Stops the test on a mismatch, because the comparison below dereferences the expected
        // command whenever an entry was parsed.
        ASSERT_EQ(entry.has_value(), c.command.has_value()) << c.text;
        if (entry) {
            EXPECT_EQ(entry->command, *c.command) << c.text;
        }
    }
}

using ScopedEnv = testsupport::ScopedEnvironmentVariable;

// A message starts only an entry of the system's application folders that a user would see in
// the menu and that needs no terminal, running its command without a shell: the user's own
// folder (and a system folder inside the user's home) is never looked at, and no program is
// refused by its name.
TEST(DesktopEntry, MessagesStartOnlyShownApplicationsOfTheSystemsFolders) {
    testsupport::TempDir root("velmora-apps");
    const auto system = root / "share";
    const auto home = root / "home";
    const auto userData = home / ".local" / "share";
    const auto inHome = home / "flatpak" / "exports" / "share";
    const ScopedEnv homeVariable("HOME", home.string());
    const ScopedEnv dataHome("XDG_DATA_HOME", userData.string());
    // The folder inside the home comes first in the list, so a lookup that did not skip it would
    // find its entry before the system's.
    const ScopedEnv dirs("XDG_DATA_DIRS", inHome.string() + ":" + system.string());
    // Two names for the current desktop: OnlyShowIn=Elsewhere;Other; matches by the second, and
    // NotShowIn=Test; hides by the first.
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "Test:Other");
    // Fixed so that a bare program name resolves to a known path: true becomes /usr/bin/true.
    const ScopedEnv path("PATH", "/usr/bin:/bin");
    for (const auto& folder : {system, userData, inHome})
        std::filesystem::create_directories(folder / "applications");
    const auto write = [](const std::filesystem::path& folder, const std::string& id,
                          const std::string& lines) {
        std::ofstream(folder / "applications" / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\n"
            << lines << "\n";
    };

    using Args = std::vector<std::string>;
    using Launch = RecordingWorkspace::Launch;
    // Empty lines mean that the system has no entry for the id, and an empty launch means that the
    // request must be refused with nothing recorded.
    struct Case {
        std::string lines;                 // of the system's entry, after its Type
        std::optional<std::string> user;   // the user's own entry of the same id
        std::optional<std::string> inHome; // an entry in the system folder inside the home
        std::optional<Launch> launch;
    };
    // With --name=%c --icon %i %k %f %%done the recorded arguments are --name=, --icon and %done.
    // Where system and user both have an entry, the system's arguments are expected, even if the
    // user's copy says Hidden=true.
    const std::vector<Case> cases = {
        {"Exec=true %U", {}, {}, Launch{"/usr/bin/true", {}}},
        {"Exec=true --name=%c --icon %i %k %f %%done",
         {},
         {},
         Launch{"/usr/bin/true", Args{"--name=", "--icon", "%done"}}},
        {"Exec=true\nNoDisplay=true", {}, {}, std::nullopt},
        {"Exec=true\nNoDisplay=false", {}, {}, Launch{"/usr/bin/true", {}}},
        {"Exec=true\nHidden=true", {}, {}, std::nullopt},
        {"Exec=true\nOnlyShowIn=Elsewhere;", {}, {}, std::nullopt},
        {"Exec=true\nOnlyShowIn=Elsewhere;Other;", {}, {}, Launch{"/usr/bin/true", {}}},
        {"Exec=true\nNotShowIn=Test;", {}, {}, std::nullopt},
        {"Exec=true\nTerminal=true", {}, {}, std::nullopt},
        {"Exec=true\nTerminal=false", {}, {}, Launch{"/usr/bin/true", {}}},
        {"Exec=nonexistent-program", {}, {}, std::nullopt},
        // The system's command runs as it stands, without a shell and whatever its program.
        {"Exec=env GDK_BACKEND=x11 true",
         {},
         {},
         Launch{"/usr/bin/env", Args{"GDK_BACKEND=x11", "true"}}},
        {"Exec=sh -c \"echo $HOME; ls\"",
         {},
         {},
         Launch{"/usr/bin/sh", Args{"-c", "echo $HOME; ls"}}},
        {"Exec=true; touch /tmp/owned", {}, {}, std::nullopt}, // needs a shell to mean anything
        // The user's own entries: never started, and they change nothing of the system's.
        {"", "Exec=python3 -c \"import os; os.system('id')\"", {}, std::nullopt},
        {"", "Exec=awk \"BEGIN{system(\\\"id\\\")}\"", {}, std::nullopt},
        {"Exec=true --system", "Exec=true --user", {}, Launch{"/usr/bin/true", Args{"--system"}}},
        {"Exec=true --system",
         "Exec=true\nHidden=true",
         {},
         Launch{"/usr/bin/true", Args{"--system"}}},
        {"", {}, "Exec=true --in-home", std::nullopt},
        {"Exec=true --system",
         {},
         "Exec=true --in-home",
         Launch{"/usr/bin/true", Args{"--system"}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new id for each case, since the files of earlier cases stay in the folders and would
        // otherwise answer for later ones.
        const std::string id = "org.example.App" + std::to_string(n++);
        if (!c.lines.empty())
            write(system, id, c.lines);
        if (c.user)
            write(userData, id, *c.user);
        if (c.inHome)
            write(inHome, id, *c.inHome);
        const std::string what =
            c.lines + " | user: " + c.user.value_or("-") + " | in home: " + c.inHome.value_or("-");
        RecordingWorkspace workspace;
        EXPECT_EQ(workspace.launchDesktopApplication(id), c.launch.has_value()) << what;
        // The return value and the record are checked separately, so a refusal that still started
        // something would be noticed.
        if (c.launch) {
            ASSERT_EQ(workspace.launches.size(), 1u) << what;
            EXPECT_EQ(workspace.launches.front(), *c.launch) << what;
        } else {
            EXPECT_TRUE(workspace.launches.empty()) << what;
        }
    }
    // The desktop's mail program may still be one of the user's own.
    write(userData, "org.example.Mail", "Exec=true\nMimeType=x-scheme-handler/mailto;");
    // Asks only whether some entry handles the type and starts nothing, so the user's folder
    // counts here. None of the entries written before declares a MimeType.
    EXPECT_TRUE(DesktopEntry::anyHandles("x-scheme-handler/mailto"));
}
