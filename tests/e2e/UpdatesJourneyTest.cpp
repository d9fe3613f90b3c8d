// The application menu's Check for Updates…: up to date; with the service down, could not check;
// a newer package, signed with the key the program carries, downloaded, verified and handed to
// the desktop's installer; a tampered one, refused, with nothing handed over.

#include "tests/e2e/JourneyFixture.h"

#include <filesystem>
#include <iostream>

namespace {

using e2e::succeeded;

// Newer than any version this program has; the version of devservice's demo package.
const QString newerVersion = "99.0.0";

class UpdatesJourney : public e2e::JourneyFixture {
protected:
    // devservice signing its packages with the build's throwaway update key, which the program
    // trusts, and offering `newerVersion`; `extra` beside.
    void serveNewerVersion(const QStringList& extra = {}) {
        if (std::string(VELMORA_E2E_UPDATE_KEY).empty() ||
            !std::filesystem::exists(VELMORA_E2E_UPDATE_KEY))
            GTEST_SKIP() << "this build trusts a configured update key, which the test lacks";
        ASSERT_NO_FATAL_FAILURE(restartService(
            QStringList{"--update-key", VELMORA_E2E_UPDATE_KEY, "--offer-version", newerVersion} +
            extra));
    }

    // The offer's release notes, loaded in its web view.
    ::testing::AssertionResult releaseNotesShown() {
        return becomes([&] {
            const auto page = driver
                                  .call({{"op", "describe"},
                                         {"name", "Web page"},
                                         {"within", "updateViewController"}})
                                  .value("visible")
                                  .toArray();
            if (page.size() != 1)
                return false;
            const QString title = page.first().toObject().value("title").toString();
            return !title.isEmpty() && !title.contains("/");
        });
    }

    void startAndCheckForUpdates(bool offeredAtLaunch = false) {
        ASSERT_NO_FATAL_FAILURE(startApplication(recordingOpener()));
        if (offeredAtLaunch) {
            // The check at launch offers it at once; put off, the sign-in screen follows.
            ASSERT_TRUE(shows("updateViewController"));
            ASSERT_TRUE(releaseNotesShown());
            screenshot("01-offered-at-launch", "mainWindow");
            ASSERT_TRUE(succeeded(driver.click("remindLaterButton")));
        }
        ASSERT_TRUE(shows("loginView"));
        ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
        ASSERT_TRUE(shows("appMainView"));
        ASSERT_TRUE(succeeded(driver.trigger("Check for Updates…")));
    }

    // The offer, taken: the package downloads.
    // The package's download and check, several times slower under a sanitizer on a busy machine.
    static constexpr auto packageTimeout = 3 * stepTimeout;

    void installTheOffer(const std::string& stepPrefix) {
        ASSERT_TRUE(shows("updateViewController"));
        ASSERT_TRUE(shows("versionLabel", [](const QJsonObject& c) {
            return c.value("text").toString().contains(newerVersion);
        }));
        ASSERT_TRUE(releaseNotesShown());
        screenshot(stepPrefix + "-update-offered", "mainWindow");
        ASSERT_TRUE(succeeded(driver.click("installNowButton")));
    }
};

TEST_F(UpdatesJourney, UpToDate) {
    ASSERT_NO_FATAL_FAILURE(startAndCheckForUpdates());
    ASSERT_TRUE(shows("alertTitleLabel", text("You're up to date")));
    screenshot("01-up-to-date", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    EXPECT_TRUE(handedToDesktop().isEmpty());
}

// With the service down the check the user asked for ends, saying it could not check.
TEST_F(UpdatesJourney, ServiceDownSaysItCouldNotCheck) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(shows("loginView"));
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
    ASSERT_NO_FATAL_FAILURE(stopService());
    ASSERT_TRUE(succeeded(driver.trigger("Check for Updates…")));
    ASSERT_TRUE(shows("alertTitleLabel", text("Could not check for updates")));
    screenshot("01-could-not-check", "mainWindow");
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
}

TEST_F(UpdatesJourney, SignedNewerPackageGoesToTheInstaller) {
    ASSERT_NO_FATAL_FAILURE(serveNewerVersion());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(startAndCheckForUpdates(true));
    ASSERT_NO_FATAL_FAILURE(installTheOffer("02"));
    // Verified, handed to the installer; the program makes way for it.
    ASSERT_TRUE(
        becomes([&] { return !handedToDesktop().filter("Velmora.deb").isEmpty(); }, packageTimeout))
        << handedToDesktop().join(", ").toStdString() << appOutput();
    // The release notes were drawn in software; the installer is not told to draw so.
    std::cout << "e2e: the installer's Qt variables: "
              << openersQtVariables().join(", ").toStdString() << "\n";
    EXPECT_TRUE(openersQtVariables().filter("QT_XCB_GL_INTEGRATION").isEmpty());
    // Nor the web engine's flags that the program set for its pages: it gets them as the program
    // was started with them.
    const QString flags = "QTWEBENGINE_CHROMIUM_FLAGS";
    QStringList given = openersQtVariables().filter(flags + "=");
    given.removeDuplicates();
    EXPECT_EQ(given.join(", ").toStdString(),
              environment().contains(flags)
                  ? (flags + "=" + environment().value(flags)).toStdString()
                  : std::string());
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
}

TEST_F(UpdatesJourney, TamperedPackageIsRefused) {
    ASSERT_NO_FATAL_FAILURE(serveNewerVersion({"--tamper-update"}));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(startAndCheckForUpdates(true));
    ASSERT_NO_FATAL_FAILURE(installTheOffer("02"));
    ASSERT_TRUE(shows("alertTitleLabel", text("The update could not be verified"), packageTimeout));
    screenshot("03-update-refused", "mainWindow");
    EXPECT_TRUE(handedToDesktop().isEmpty()) << handedToDesktop().join(", ").toStdString();
    ASSERT_TRUE(succeeded(driver.click("OK")));
    ASSERT_TRUE(driver.waitUntilGone("alertDialog", stepTimeout));
    EXPECT_EQ(app->state(), QProcess::Running);
}

} // namespace
