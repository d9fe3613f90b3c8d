/*
 * Checks two table-driven rules: which strings pass as a plain application id, and which
 * desktop-entry texts yield a command to start, with the exact argument list expected.
 */
#include "app/ui/main/DesktopEntry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(DesktopEntry, PlainIds) {
    for (const char* id : {"org.example.Editor", "firefox-esr", "a_b.c-1"})
        EXPECT_TRUE(DesktopEntry::isPlainId(id)) << id;
    for (const char* id : {"", "../../tmp/x", "a/b", "org..x", ".hidden", "trailing.", "a b",
                           "x;rm", "/usr/bin/true", "name.desktop/"})
        EXPECT_FALSE(DesktopEntry::isPlainId(id)) << id;
    // A string made up only of allowed letters still fails at 256 characters, so length is a rule
    // of its own.
    EXPECT_FALSE(DesktopEntry::isPlainId(std::string(256, 'a')));
}

TEST(DesktopEntry, ParsesTheCommandOfAStartableApplication) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> command;
    };
    // A quoted argument keeps its space, %U vanishes from the list and %% becomes one percent
    // sign. A nullopt row means that parse must give no entry at all, not one with an empty
    // command.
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
        // ASSERT rather than EXPECT: if parse accepted a text whose row holds nullopt, the
        // dereference of c.command below would be undefined.
        ASSERT_EQ(entry.has_value(), c.command.has_value()) << c.text;
        if (entry) {
            EXPECT_EQ(entry->command, *c.command) << c.text;
        }
    }
}
