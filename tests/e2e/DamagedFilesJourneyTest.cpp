// Every database the program keeps, damaged between two runs (cut to half, a bad header, a
// garbled page behind an intact header, or a garbled table that only a statement reading it
// meets, as a power cut, a full disk or a torn write leaves them): the program starts as on a
// fresh installation (or finds the damage while it runs and starts that file afresh then),
// keeps each damaged file aside, says so once per file, and is usable.

#include "tests/e2e/JourneyFixture.h"
#include "tests/support/DamagedFile.h"
#include "tests/support/SessionBusTest.h"

#include <QJsonArray>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using e2e::succeeded;
using testsupport::Damage;

class DamagedFiles : public e2e::JourneyFixture, public testing::WithParamInterface<Damage> {
protected:
    std::vector<fs::path> databases() const {
        const std::string domain = "com.velmora.app.mac";
        const fs::path data = home / "data" / domain;
        return {home / "config" / domain / (domain + ".defaults.sqlite"), data / "default.realm",
                data / "Velmora.sqlite", data / "CloudDocuments.sqlite"};
    }

    ::testing::AssertionResult listsLocations() {
        return becomes([&] {
            if (!driver.control("searchField"))
                driver.click("locationTabButton");
            return shownNames("rowView").size() > 3;
        });
    }
};

TEST_P(DamagedFiles, AreMovedAsideAndTheProgramStartsAfresh) {
    askAfterDisconnect = true; // no connection here: the settings stay as the program left them
    const QString message = "Kept in the cloud";
    // Both runs use one keyring, which outlives the first.
    QProcessEnvironment keyring;
    keyring.insert("VELMORA_KEYRING_HOME", QString::fromStdString((home / "keyring").string()));

    // The first run fills every database: settings, the inventory, a message, the cloud cache.
    ASSERT_NO_FATAL_FAILURE(startSignedIn(keyring));
    ASSERT_NO_FATAL_FAILURE(publishMessage("before-the-damage", message.toStdString()));
    ASSERT_TRUE(listsLocations()) << driver.shownControls();
    ASSERT_TRUE(listsMessage(message)) << driver.shownControls();
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    for (const auto& file : databases()) {
        ASSERT_TRUE(fs::exists(file)) << file;
        testsupport::damage(file, GetParam());
    }

    // The second start: the sign-in screen, as settings are gone.
    output.clear();
    ASSERT_NO_FATAL_FAILURE(startApplication(keyring));
    ASSERT_TRUE(shows("loginView"));
    screenshot("01-sign-in-again", "mainWindow");
    ASSERT_NO_FATAL_FAILURE(signIn(demoUser, demoPassword));
    ASSERT_TRUE(shows("appMainView"));
    // The seed inventory, then the download; the message again from the cloud.
    ASSERT_TRUE(listsLocations()) << driver.shownControls();
    screenshot("02-locations", "mainWindow");
    ASSERT_TRUE(listsMessage(message)) << driver.shownControls();
    ASSERT_TRUE(driver.waitUntilGone("searchField", stepTimeout)); // the page's fade is over
    screenshot("03-notifications", "mainWindow");

    // Each damaged file kept aside, and said once.
    ASSERT_TRUE(becomes([&] {
        return std::ranges::all_of(databases(), [](const fs::path& file) {
            return testsupport::movedAside(file).size() == 1;
        });
    })) << appOutput();
    const std::string log = appOutput();
    for (const auto& file : databases()) {
        const std::string line = " " + file.string() + " cannot be used";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << line;
        EXPECT_TRUE(fs::exists(file)) << "a fresh " << file;
    }
    ASSERT_TRUE(succeeded(driver.key("mainWindow", "Ctrl+Q")));
    ASSERT_NO_FATAL_FAILURE(waitForCleanExit());
    EXPECT_TRUE(storedSettings().boolForKey("UserPreferences.loggedIn"));
}

INSTANTIATE_TEST_SUITE_P(Journey, DamagedFiles,
                         testing::Values(Damage::CutToHalf, Damage::BadHeader, Damage::GarbledPage,
                                         Damage::GarbledTable),
                         [](const auto& info) { return testsupport::damageName(info.param); });

} // namespace
