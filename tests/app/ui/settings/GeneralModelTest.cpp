/*
 * Exercises GeneralModel, the model behind the general settings, by calling its setters and view
 * callbacks as a screen would and then reading back what it shows, stores, reports and asks of the
 * system. The fixture builds the model over real preference objects and a real login item, with
 * fakes standing in for logind and the firewall helper. Tests call viewWillAppear before reading
 * the switches, because stored values are loaded there. Kill-switch and reset steps finish on the
 * executor, and lock releases arrive over the bus, so those checks wait first. The last test
 * drives SleepInhibitor's static functions without the model.
 */
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"
#include "tests/app/ui/settings/SettingsTestSupport.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"

#include <fstream>

namespace fs = std::filesystem;
using alerttest::Look;
using settingstest::FakeKillSwitchFirewall;
using settingstest::FakeLogind;
using Via = PreservedPreferences::AutoConnectVia;

namespace {

using alerttest::settingsWindow;

// The general settings over empty stores of a signed-in account, a login item in the test's own
// config folder, a fake logind on the test's own bus and a fake helper client.
class GeneralSettings : public alerttest::CatalogueTest {
protected:
    void SetUp() override {
        CatalogueTest::SetUp();
        testsupport::ensureCoreApplication();
        signIn();
        // setStartOnLaunch and setPreventSleep take no window, and their failure alert is expected
        // on WindowId{1}; calls that are handed settingsWindow are expected to alert there
        // instead.
        presenter->windowList = {WindowId{1}, settingsWindow};
        fs::create_directories(home / "bin");
        // The temporary stream closes at the end of the statement, so the file exists before its
        // permissions are set. The login item needs this file: the launch-at-login test removes it
        // to make switching on fail.
        std::ofstream(launcher) << "#!/bin/sh\n";
        fs::permissions(launcher, fs::perms::owner_all);
        logind = std::make_unique<FakeLogind>(bus.address());
        // A named connection of its own to the private bus keeps the lock requests away from the
        // real session and lets TearDown close it by name.
        inhibitor = std::make_shared<SleepInhibitor>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), "velmora-test-inhibitor"));
        // Comes last because makeModel copies the inhibitor pointer; built earlier, the model
        // would hold a null one.
        model = makeModel();
    }
    void TearDown() override {
        // The inhibitor is shared by the model, by install and by the fixture, so all three let go
        // before the connection is closed. Qt keeps a bus connection open while a QDBusConnection
        // object still refers to it.
        model.reset();
        SleepInhibitor::install(nullptr);
        inhibitor.reset();
        QDBusConnection::disconnectFromBus("velmora-test-inhibitor");
        logind.reset();
        CatalogueTest::TearDown();
    }

    std::shared_ptr<GeneralModel> makeModel() {
        return GeneralModel::make(GeneralModel::Collaborators{
            PreservedPreferences(), AppPreferences(), EventTracker(), zeph,
            platform::LoginItem("com.velmora.launcher", launcher, "Velmora"), inhibitor, firewall,
            launcher});
    }

    // Copies of a lock's descriptor on their way through the bus close a moment after the
    // caller's, so a release is seen once they have.
    bool locksBecome(int count) const {
        // Processes events while waiting, since the fake logind's count changes only as bus
        // traffic is handled. It gives up after two seconds, so a lock that is never released
        // fails the test rather than hanging it.
        return testsupport::processEventsUntil([&] { return logind->heldLocks() == count; },
                                               std::chrono::seconds(2));
    }

    fs::path autostartEntry() const {
        return home / "config/autostart/com.velmora.launcher.desktop";
    }
    // The one look expected for both a failed login item and a refused sleep lock, compared as a
    // whole, window included.
    Look notChanged() const {
        return {t("alert.title.error"),
                t("settings.preference-not-changed.alert.message"),
                AlertStyle::Critical,
                {},
                WindowId{1}};
    }

    // Declared before logind and the inhibitor: members are destroyed in reverse order, so the bus
    // outlives both even if TearDown did not reset them.
    testsupport::PrivateBus bus;
    fs::path launcher = home / "bin/VelmoraLauncher";
    std::unique_ptr<FakeLogind> logind;
    std::shared_ptr<SleepInhibitor> inhibitor;
    std::shared_ptr<FakeKillSwitchFirewall> firewall = std::make_shared<FakeKillSwitchFirewall>();
    std::shared_ptr<GeneralModel> model;
};

} // namespace

TEST_F(GeneralSettings, SwitchesReadAndWriteTheirSettings) {
    // Stored after SetUp built the model, so the switch can only be right if the model does not
    // rely on what was stored when it was made.
    PreservedPreferences().setAutoConnectFromSleep(true);
    model->viewWillAppear();
    EXPECT_TRUE(model->autoConnectAfterWake.get());
    EXPECT_TRUE(model->autoUpdate.get()); // default on
    EXPECT_FALSE(model->hideDockIcon.get());

    // Has to exist before the setter runs, as it records only notifications posted during its
    // lifetime.
    storetest::Recorder pings(GeneralModel::enablePingChangedNotification);
    model->setEnablePing(true);
    // Hidden and then shown again: the exact event list at the end therefore also proves that
    // showing the icon, the ping switch and the update switch report nothing.
    model->setHideDockIcon(true);
    model->setHideDockIcon(false);
    model->setAutoUpdate(false);
    EXPECT_TRUE(PreservedPreferences().enablePing());
    EXPECT_FALSE(PreservedPreferences().automaticallyCheckForUpdate());
    EXPECT_FALSE(AppPreferences().hideFromDock());
    ASSERT_EQ(pings.received.size(), 1u);
    EXPECT_EQ(*pings.received[0].objectAs<bool>(), true);
    // The dock event only when the icon is hidden.
    EXPECT_EQ(eventNames(), std::vector<std::string>{"app_hide_dock_icon"});
}

TEST_F(GeneralSettings, AutoConnectTargetAndLocationRules) {
    // A stored "Specific Location" without a location: reading the target stores the default.
    PreservedPreferences().setAutoConnectVia(Via::Location);
    model->viewWillAppear();
    EXPECT_EQ(model->autoConnectSelectedOption.get(), "Specific Location");
    ASSERT_TRUE(PreservedPreferences().autoConnectServer());
    EXPECT_EQ(PreservedPreferences().autoConnectServer()->id, "US");
    EXPECT_EQ(model->autoConnectLocation.get()->name, "United States");

    // Labels: auto-connect after launch off dims both; on brightens the target, and the
    // location only for "Specific Location".
    struct Row {
        bool afterLaunch;
        const char* target;
        themeColorName option, location;
    };
    using enum themeColorName;
    // The rows run in order on one model, so each starts from the state the previous one left.
    // From the second to the third only the target changes, which must dim the location label and
    // leave the target label bright. The last row leaves "Recently Connected Location" selected,
    // which is the LastConnected checked after the loop.
    for (const Row& row :
         {Row{false, "Specific Location", SecondaryDisabled, SecondaryDisabled},
          Row{true, "Specific Location", Secondary, Secondary},
          Row{true, "Recommended Location", Secondary, SecondaryDisabled},
          Row{false, "Recently Connected Location", SecondaryDisabled, SecondaryDisabled}}) {
        model->setAutoConnectAfterLaunch(row.afterLaunch);
        model->setAutoConnectSelectedOption(std::string(row.target));
        EXPECT_EQ(model->colorAutoConnectOptionLabel.get(), row.option) << row.target;
        EXPECT_EQ(model->colorAutoConnectLocationLabel.get(), row.location) << row.target;
    }
    EXPECT_EQ(PreservedPreferences().autoConnectVia(), Via::LastConnected);

    // A location from the picker is stored as it is; an unknown title stores AutoSelect.
    model->setAutoConnectLocation(storetest::server("DE-1", "DE"));
    EXPECT_EQ(PreservedPreferences().autoConnectServer()->id, "DE-1");
    model->setAutoConnectSelectedOption(std::string("Somewhere"));
    EXPECT_EQ(model->autoConnectSelectedOption.get(), "Recommended Location");
    EXPECT_FALSE(model->autoConnectLocationOptionSelected.get());

    // Leaving with "Specific Location" and no location sets the target back.
    model->setAutoConnectSelectedOption(std::string("Specific Location"));
    // Cleared directly in the store, after the target was chosen, to get "Specific Location" with
    // no server. On appearing, the same pair was completed with the default "US"; on leaving, the
    // target gives way instead.
    PreservedPreferences().setAutoConnectServer(nullptr);
    model->viewDidDisappear();
    EXPECT_EQ(PreservedPreferences().autoConnectVia(), Via::AutoSelect);
}

TEST_F(GeneralSettings, LaunchAtLoginWritesTheAutostartEntryAndAFailureRestoresTheSwitch) {
    model->viewWillAppear();
    model->setStartOnLaunch(true);
    EXPECT_TRUE(fs::exists(autostartEntry()));
    EXPECT_TRUE(PreservedPreferences().launchOnStartUp());
    model->setStartOnLaunch(false);
    EXPECT_FALSE(fs::exists(autostartEntry()));

    // The launcher is missing: the switch and the setting stay off, and the user is told.
    fs::remove(launcher);
    // The entry was already removed by switching off above, so an entry found after this call
    // could only come from the failed attempt.
    model->setStartOnLaunch(true);
    EXPECT_FALSE(model->startOnLaunch.get());
    EXPECT_FALSE(PreservedPreferences().launchOnStartUp());
    EXPECT_FALSE(fs::exists(autostartEntry()));
    // Exactly one alert, so the two successful flips before it raised none.
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(alerttest::lookOf(presenter->last()), notChanged());
}

TEST_F(GeneralSettings, PreventingSleepHoldsOneIdleLockAtATime) {
    model->viewWillAppear();
    model->setPreventSleep(true);
    EXPECT_TRUE(PreservedPreferences().preventSleep());
    EXPECT_TRUE(locksBecome(1));
    ASSERT_EQ(logind->requests().size(), 1u);
    EXPECT_EQ(logind->requests()[0].what, "idle");
    EXPECT_EQ(logind->requests()[0].mode, "block");

    // Taking a new one releases the held one; switching off releases it and forgets it.
    model->setPreventSleep(true);
    // The fake's request list keeps growing while its lock count follows what is held: two
    // requests with one lock left show that the first lock was released, not that the second call
    // was skipped.
    EXPECT_EQ(logind->requests().size(), 2u);
    EXPECT_TRUE(locksBecome(1));
    model->setPreventSleep(false);
    EXPECT_TRUE(locksBecome(0));
    EXPECT_FALSE(inhibitor->held());
    // Switching off with nothing held must be harmless.
    model->setPreventSleep(false);
    EXPECT_TRUE(locksBecome(0));

    // Refused: the switch and the setting go off, and the user is told.
    logind->refuse = true;
    model->setPreventSleep(true);
    EXPECT_FALSE(model->preventSleep.get());
    EXPECT_FALSE(PreservedPreferences().preventSleep());
    EXPECT_FALSE(inhibitor->held());
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(alerttest::lookOf(presenter->last()), notChanged());
}

TEST_F(GeneralSettings, NoLogindMeansNoLock) {
    // A connection that was never opened, so the request cannot reach any logind. The failure
    // comes back as an error value and no lock is recorded as held.
    SleepInhibitor nowhere{QDBusConnection(QString())};
    const auto error = nowhere.acquire();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, SleepInhibitor::errorDomain);
    EXPECT_FALSE(nowhere.held());
}

TEST_F(GeneralSettings, ClearingThePreferencesReloadsTheSwitchesWithoutRunningTheirHandlers) {
    model->viewWillAppear();
    model->setStartOnLaunch(true);
    model->setPreventSleep(true);
    model->setEnableIKS(true, settingsWindow);
    // The kill switch is stored only after the helper has answered, so the reset must wait until
    // nothing is pending.
    ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));
    model->setAutoConnectSelectedOption(std::string("Specific Location"));
    model->setHideDockIcon(true);
    // These two are preconditions: the later checks that the entry and the lock survive mean
    // something only if both were there before the reset.
    ASSERT_TRUE(fs::exists(autostartEntry()));
    ASSERT_TRUE(locksBecome(1));

    model->clearPreferences(settingsWindow);
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().window, settingsWindow);
    // clearPreferences only asks; the first button confirms. The reload of the switches then runs
    // on the executor, hence the drain before reading them.
    presenter->press(AlertResponse::firstButton);
    executor->runUntilIdle();

    EXPECT_FALSE(model->startOnLaunch.get());
    EXPECT_FALSE(model->preventSleep.get());
    EXPECT_FALSE(model->enableIKS.get());
    EXPECT_EQ(model->autoConnectSelectedOption.get(), "Recommended Location");
    EXPECT_EQ(model->autoConnectLocation.get(), nullptr);
    EXPECT_TRUE(model->hideDockIcon.get()); // application-wide, not reset
    // The login item, the sleep lock and the firewall are not touched.
    EXPECT_TRUE(fs::exists(autostartEntry()));
    EXPECT_TRUE(locksBecome(1));
    // The single helperStatus is from switching on above. Had the reload run the switch's handler,
    // a disableFirewall would follow it.
    EXPECT_EQ(firewall->calls(), std::vector<std::string>{"helperStatus"});

    // Not followed once the screen is gone.
    model->setEnableIKS(true, settingsWindow);
    ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }));
    model->viewDidDisappear();
    PreservedPreferences().clearUserPreferences();
    executor->runUntilIdle();
    EXPECT_TRUE(model->enableIKS.get());
}

TEST_F(GeneralSettings, AppearanceIsStoredAndReported) {
    model->viewWillAppear();
    EXPECT_EQ(model->appearanceSelectedOption.get(), t("appearance.system.default"));
    model->setAppearanceSelectedOption(t("appearance.dark"));
    // Going through dark first makes the return to the default a real change, so two events are
    // expected. The options are chosen by translated title, while the events carry fixed words.
    model->setAppearanceSelectedOption(t("appearance.system.default"));
    EXPECT_EQ(AppPreferences().appearance(), AppPreferences::AppearanceOption::Default);
    const auto themes = events("app_set_theme");
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0]["theme"], "dark");
    EXPECT_EQ(themes[1]["theme"], "system");
}

TEST_F(GeneralSettings, ChangingTheLanguageWritesTheSystemListReportsAndOffersTheRelaunch) {
    AppPreferences().setPreferredLanguageCode("en");
    model->viewWillAppear();
    EXPECT_EQ(model->selectedLanguageName.get(), "English");

    // Cancelled: nothing.
    model->languageSheetWillOpen();
    // Zero is the cancelled result and one, below, the accepted one.
    model->languageSheetEnded(0, settingsWindow);
    EXPECT_TRUE(presenter->presented.empty());
    EXPECT_TRUE(tracking->events().empty());

    model->languageSheetWillOpen();
    // The sheet overwrites the stored code before the model hears that it ended, so the earlier
    // language can no longer be read from the store; the event must still name English as the
    // current one.
    AppPreferences().setPreferredLanguageCode("de"); // what the sheet stores
    model->languageSheetEnded(1, settingsWindow);
    EXPECT_EQ(model->selectedLanguageName.get(), "Deutsch");
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey("AppleLanguages"),
              std::vector<std::string>{"de"});
    const auto changes = events("app_change_language");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0]["current_language"], "English");
    EXPECT_EQ(changes[0]["selected_language"], "Deutsch");
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().window, settingsWindow);
    EXPECT_EQ(presenter->last().alert.messageText, t("setting.change.language.alert.title"));

    // The first button starts the program again through the workspace.
    presenter->press(AlertResponse::firstButton);
    // The relaunch goes to the test's workspace, which records the launch, so no second program is
    // started here.
    ASSERT_EQ(workspace->launches.size(), 1u);
    EXPECT_EQ(workspace->launches[0].arguments, std::vector<std::string>{"--relaunch"});
}

TEST_F(GeneralSettings, AtStartTheLockFollowsTheSetting) {
    // followSetting and releaseShared take no inhibitor and act on the installed one; TearDown
    // uninstalls it.
    SleepInhibitor::install(inhibitor);
    SleepInhibitor::followSetting(PreservedPreferences());
    EXPECT_TRUE(locksBecome(0));

    PreservedPreferences().setPreventSleep(true);
    SleepInhibitor::followSetting(PreservedPreferences());
    EXPECT_TRUE(locksBecome(1));
    // Releases the lock but leaves the setting on, which is why the next followSetting asks logind
    // again and meets the refusal.
    SleepInhibitor::releaseShared();
    EXPECT_TRUE(locksBecome(0));

    // Refused: the setting goes off rather than claim a lock that is not there.
    logind->refuse = true;
    SleepInhibitor::followSetting(PreservedPreferences());
    EXPECT_FALSE(PreservedPreferences().preventSleep());
}
