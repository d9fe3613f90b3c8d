// The settings that another user's file keeps from this run: the alert that says so once, and the
// command it names to give them back.

#include "app/core/SettingsOfAnotherUser.h"
#include "app/core/Localization.h"
#include "app/core/RecordingAlertPresenter.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/paths/Paths.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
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

// The settings file, its folder, or the folder XDG_CONFIG_HOME names belongs to another user: the
// alert names it and what is lost (the keys file too, when it is in their folder), after the sheet
// already open on the first window, and once a run. Only a file or folder in this user's own gets
// the command that gives it back; another user's XDG_CONFIG_HOME is theirs to keep.
TEST(SettingsOfAnotherUser, TellsOnceAfterTheOpenSheetWhatIsRefusedAndWhatIsLost) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    enum class Theirs { file, folder, configHome };
    for (const Theirs theirs : {Theirs::file, Theirs::folder, Theirs::configHome}) {
        SCOPED_TRACE(static_cast<int>(theirs));
        const testsupport::TempDir home;
        const testsupport::ScopedEnvironmentVariable ownHome("HOME", home / "home");
        const testsupport::ScopedEnvironmentVariable config("XDG_CONFIG_HOME", home / "config");
        VelmoraKeys::setKeysFile({});
        platform::UserDefaults::resetStandardForTesting();
        const auto file = platform::UserDefaults::standard().file();
        platform::UserDefaults::standard().set("UserPreferences.loggedIn", true);
        platform::UserDefaults::resetStandardForTesting();
        const auto keys = VelmoraKeys::keysFile();
        std::ofstream(keys) << R"({"zephSecretKeyMac":"zeph"})";
        ::chmod(keys.c_str(), 0600);
        std::string expected;
        const auto lostKeys = [](const std::filesystem::path& keysFile) {
            return "\n\n" + Localization::localizedFormat("settings.another.user.no.keys %@",
                                                          {keysFile.string()});
        };
        const auto giveBack =
            "\n\n" + Localization::localizedFormat(
                         "settings.another.user.give.back %@",
                         {SettingsOfAnotherUser::giveBackCommand(file.parent_path())});
        if (theirs == Theirs::file) {
            ASSERT_EQ(::chown(file.c_str(), 54321, 54321), 0);
            expected =
                Localization::localizedFormat("settings.another.user.message %@", {file.string()}) +
                giveBack;
        } else if (theirs == Theirs::folder) {
            // Their folder holds their keys file, as a run with sudo -E leaves them.
            std::filesystem::remove(file);
            ASSERT_EQ(::chown(keys.c_str(), 54321, 54321), 0);
            ASSERT_EQ(::chown(file.parent_path().c_str(), 54321, 54321), 0);
            expected = Localization::localizedFormat("settings.another.user.message %@",
                                                     {file.parent_path().string()}) +
                       lostKeys(keys) + giveBack;
        } else {
            ASSERT_EQ(::chown((home / "config").c_str(), 54321, 54321), 0);
            const auto own = home / "home" / ".config" / "com.velmora.app.mac";
            expected = Localization::localizedFormat(
                           "settings.another.user.variable.message %@ %@ %@",
                           {"XDG_CONFIG_HOME", (home / "config").string(), own.string()}) +
                       lostKeys(own / "VelmoraKeys.json");
        }
        platform::UserDefaults::resetStandardForTesting();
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
        EXPECT_EQ(alert.informativeText, expected);
        EXPECT_EQ(alert.informativeText.find("chown") != std::string::npos,
                  theirs != Theirs::configHome);
        EXPECT_EQ(presenter->last().window, first);

        SettingsOfAnotherUser::tellOnce();
        EXPECT_EQ(presenter->presented.size(), 1u);
        if (theirs == Theirs::folder) {
            EXPECT_FALSE(std::filesystem::exists(file)) << "nothing made there";
        }
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        platform::UserDefaults::resetStandardForTesting();
    }
}

} // namespace
