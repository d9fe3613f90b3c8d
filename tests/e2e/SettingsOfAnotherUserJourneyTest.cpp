// Settings that a run with sudo -E left to another user in this user's own folder: the program
// keeps away from them and says so once, over the sign-in screen, naming the file and the command
// that gives it back.

#include "tests/e2e/JourneyFixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::succeeded;

class SettingsOfAnotherUser : public e2e::JourneyFixture {};

TEST_F(SettingsOfAnotherUser, TheStartSaysWhatIsRefusedAndHowToGetItBack) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    askAfterDisconnect = true; // the fixture writes nothing to the settings
    const std::filesystem::path file = storedSettings().file();
    storedSettings().set("UserPreferences.loggedIn", true);
    ASSERT_EQ(::chown(file.c_str(), 54321, 54321), 0);
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("alertTitleLabel", text("Velmora cannot use its settings")));
    const QString command =
        QString::fromStdString("sudo chown -R root: " + file.parent_path().string());
    ASSERT_TRUE(shows("alertMessageLabel", [&](const QJsonObject& control) {
        const QString shown = control.value("text").toString();
        return shown.startsWith(QString::fromStdString(file.string()) +
                                " belongs to another user") &&
               shown.endsWith("\n" + command);
    }));
    screenshot("01-settings-of-another-user", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    ASSERT_TRUE(shows("loginView")); // signed out: their flag is not taken
    screenshot("02-sign-in", "mainWindow");

    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 54321u);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

} // namespace
