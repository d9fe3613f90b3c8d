// Settings that a run with sudo -E left to another user: the program keeps away from them and says
// so once, over the sign-in screen, naming what it refused and what is lost with it, and, for a
// file or folder in this user's own, the command that gives it back.

#include "tests/e2e/JourneyFixture.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using e2e::succeeded;

class SettingsOfAnotherUser : public e2e::JourneyFixture {
protected:
    // The start's alert, whose message passes `message`, pictured as `step`; closed, the sign-in
    // screen (signed out: their flag is not taken); then a quit.
    void toldThenSignedOut(const std::string& step,
                           const std::function<bool(const QString&)>& message) {
        ASSERT_TRUE(shows("alertTitleLabel", text("Velmora cannot use its settings")));
        ASSERT_TRUE(shows("alertMessageLabel", [&](const QJsonObject& control) {
            return message(control.value("text").toString());
        }));
        screenshot("01-" + step, "mainWindow");
        ASSERT_TRUE(succeeded(driver.click("alertButton1000")));
        ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
        ASSERT_TRUE(shows("loginView"));
        screenshot("02-sign-in", "mainWindow");
        ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
        ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    }
};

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
    const QString command =
        QString::fromStdString("sudo chown -R root: " + file.parent_path().string());
    ASSERT_NO_FATAL_FAILURE(
        toldThenSignedOut("settings-of-another-user", [&](const QString& shown) {
            return shown.startsWith(QString::fromStdString(file.string()) +
                                    " belongs to another user") &&
                   shown.endsWith("\n" + command);
        }));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, 54321u);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// The whole settings folder is theirs, the keys file in it too: the alert says that without it no
// locations can be shown.
TEST_F(SettingsOfAnotherUser, TheirFolderTakesTheKeysFileWithIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    askAfterDisconnect = true;
    const std::filesystem::path folder = storedSettings().file().parent_path();
    storedSettings().set("UserPreferences.loggedIn", true);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        ASSERT_EQ(::chown(entry.path().c_str(), 54321, 54321), 0);
    ASSERT_EQ(::chown(folder.c_str(), 54321, 54321), 0);

    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_NO_FATAL_FAILURE(toldThenSignedOut("their-folder", [&](const QString& shown) {
        return shown.startsWith(QString::fromStdString(folder.string()) +
                                " belongs to another user") &&
               shown.contains("Nor can Velmora use its keys file, " +
                              QString::fromStdString(keys.string()) +
                              ": without it, no locations can be shown") &&
               shown.endsWith("\nsudo chown -R root: " + QString::fromStdString(folder.string()));
    }));
}

// Signed in by an earlier run, the keys file left to another user: the program has no keys to
// connect with. Connect says on the bar that no connection can be made until the file is the
// user's own again, and dials nothing.
TEST_F(SettingsOfAnotherUser, TheirKeysFileKeepsConnectFromConnectingAndTheBarSaysUntilWhen) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ASSERT_NO_FATAL_FAILURE(startSignedIn());
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    ASSERT_EQ(::chown(keys.c_str(), 54321, 54321), 0);

    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(openTab("Home", "connectButton"));
    ASSERT_TRUE(shows("statusLabel", text("Not Connected")));
    ASSERT_TRUE(succeeded(driver.click("connectButton")));
    ASSERT_TRUE(shows("notificationBarTextLabel", [&](const QJsonObject& control) {
        return control.value("text").toString().contains("Velmora cannot connect until " +
                                                         QString::fromStdString(keys.string()) +
                                                         " is yours again");
    }));
    EXPECT_TRUE(shows("statusLabel", text("Not Connected")));
    screenshot("01-cannot-connect", "mainWindow");
    EXPECT_TRUE(printed("velmora: the connect was refused: the engine has no secret key"))
        << appOutput();
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

// XDG_CONFIG_HOME names another user's folder (as sudo -E keeps it): the program keeps to its own
// and says so once, naming the variable, their folder and its own, with no command: that folder is
// rightly theirs.
TEST_F(SettingsOfAnotherUser, AnotherUsersConfigHomeIsToldWithoutACommand) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    askAfterDisconnect = true;
    const std::filesystem::path theirs = home / "theirs";
    std::filesystem::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    QProcessEnvironment extra;
    extra.insert("XDG_CONFIG_HOME", QString::fromStdString(theirs.string()));

    ASSERT_NO_FATAL_FAILURE(startApplication(extra));
    const QString own =
        QString::fromStdString((home / "home" / ".config" / "com.velmora.app.mac").string());
    ASSERT_NO_FATAL_FAILURE(
        toldThenSignedOut("another-users-config-home", [&](const QString& shown) {
            return shown.startsWith("XDG_CONFIG_HOME names " +
                                    QString::fromStdString(theirs.string()) +
                                    ", a folder that belongs to another user") &&
                   shown.contains("keeps its settings in " + own + " instead") &&
                   shown.contains("Nor can Velmora use its keys file, " + own +
                                  "/VelmoraKeys.json") &&
                   !shown.contains("chown");
        }));
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
}

} // namespace
