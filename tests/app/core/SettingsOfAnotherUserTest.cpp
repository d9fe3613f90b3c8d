// The settings that another user's file keeps from this run: the alert that says so once, and the
// command it names to give them back.

#include "app/core/SettingsOfAnotherUser.h"
#include "app/core/Localization.h"
#include "app/core/RecordingAlertPresenter.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/Paths.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

std::string me() {
    return ::getpwuid(::geteuid())->pw_name;
}

TEST(SettingsOfAnotherUser, TheCommandQuotesWhatTheShellWouldSplitOrExpand) {
    const struct {
        const char* folder;
        std::string command;
    } rows[] = {
        {"/home/ann/.config/com.velmora.app.mac",
         "sudo chown -R " + me() + ": /home/ann/.config/com.velmora.app.mac"},
        {"/home/ann lee/.config", "sudo chown -R " + me() + ": '/home/ann lee/.config'"},
        {"/tmp/it's $HOME;x", "sudo chown -R " + me() + ": '/tmp/it'\\''s $HOME;x'"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SettingsOfAnotherUser::giveBackCommand(row.folder), row.command);
}

// The settings file, or its folder (the file not there), belongs to another user: the alert names
// it and the command for the folder, after the sheet already open on the first window, and once a
// run.
TEST(SettingsOfAnotherUser, TellsOnceAfterTheOpenSheetWhatIsRefusedAndHowToGetItBack) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    for (const bool folderTheirs : {false, true}) {
        SCOPED_TRACE(folderTheirs ? "their folder" : "their file");
        const testsupport::TempDir home;
        const testsupport::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", home / "config");
        platform::UserDefaults::resetStandardForTesting();
        const auto file = platform::UserDefaults::standard().file();
        platform::UserDefaults::standard().set("UserPreferences.loggedIn", true);
        platform::UserDefaults::resetStandardForTesting();
        if (folderTheirs)
            std::filesystem::remove(file);
        const auto refused = folderTheirs ? file.parent_path() : file;
        ASSERT_EQ(::chown(refused.c_str(), 54321, 54321), 0);
        SettingsOfAnotherUser::resetForTesting();
        const auto presenter = RecordingAlertPresenter::installForTesting();
        const WindowId first = presenter->windowList.front();
        presenter->attachWindowSheet(first, {});

        SettingsOfAnotherUser::tellOnce();
        EXPECT_TRUE(presenter->presented.empty()) << "not over the open sheet";
        presenter->endSheet(first, 0);
        ASSERT_EQ(presenter->presented.size(), 1u);
        const auto& alert = presenter->last().alert;
        EXPECT_EQ(alert.messageText, Localization::localizedString("settings.another.user.title"));
        EXPECT_EQ(
            alert.informativeText,
            Localization::localizedFormat(
                "settings.another.user.message %@ %@",
                {refused.string(), SettingsOfAnotherUser::giveBackCommand(file.parent_path())}));
        EXPECT_EQ(presenter->last().window, first);

        SettingsOfAnotherUser::tellOnce();
        EXPECT_EQ(presenter->presented.size(), 1u);
        if (folderTheirs) {
            EXPECT_FALSE(std::filesystem::exists(file)) << "nothing made there";
        }
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        platform::UserDefaults::resetStandardForTesting();
    }
}

} // namespace
