#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/KillSwitchOffRetry.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/RecordingWorkspace.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/screens/DesktopWorkspace.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/GeneralModel.h"
#include "app/ui/settings/HelperKillSwitchFirewall.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "app/ui/settings/ProtocolsModel.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "app/ui/settings/screens/AlertDialog.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "app/ui/settings/screens/GeneralViewController.h"
#include "app/ui/settings/screens/LanguagesController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/ProtocolsViewController.h"
#include "app/ui/settings/screens/SettingsSwitch.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "helpertool/HelperInfo.h"
#include "helpertool/HelperProtocol.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/ui/settings/SettingsTestSupport.h"
#include "tests/helpertool/support/StandInHelper.h"
#include "tests/support/SanitizerTime.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScreenTest.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A helper client that is not installed (or, with its socket in place, does not answer) and
// whose installation waits until the test lets it.
class WaitingFirewall final : public KillSwitchFirewall {
public:
    void helperStatus(StatusCompletion completion) override { completion(false, std::nullopt); }
    void installHelper(InstallCompletion completion) override { pending = std::move(completion); }
    void disableFirewall(SwitchOffCompletion completion) override {
        completion(SwitchOff::done, std::nullopt);
    }
    bool helperShouldAnswer() const override { return socketInPlace; }
    InstallCompletion pending;
    bool socketInPlace = false;
};

class SettingsScreensTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        host = QtSheetHost::installForApplication();
        presenter = AlertDialogPresenter::installForApplication(host);
        // The settings these tests read, as a fresh account has them.
        const PreservedPreferences preference;
        preference.setSelectedProtocol(PreservedPreferences::VPNProtocol::IPSec);
        preference.setAutoConnectVia(PreservedPreferences::AutoConnectVia::AutoSelect);
        preference.setEnableIKS(false);
        preference.setAutomaticallyCheckForUpdate(true);
    }
    void TearDown() override {
        // A switch-off a test left owed would be told by the screens of the tests after it.
        AppPreferences().setKillSwitchOffPending(false);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        MainQueue::install(nullptr);
    }

    static std::string t(const char* key) { return Localization::localizedString(key); }

    // The General screen's collaborators with the firewall given, no login item, no logind.
    static GeneralModel::Collaborators collaborators(std::shared_ptr<KillSwitchFirewall> firewall) {
        return {PreservedPreferences(),
                AppPreferences(),
                EventTracker(),
                std::make_shared<FakeZephControl>(),
                platform::LoginItem("com.velmora.launcher", "/nonexistent", "Velmora"),
                std::make_shared<SleepInhibitor>(QDBusConnection(QString())),
                std::move(firewall)};
    }

    // The General tab's model over those collaborators, its work on the manual main executor.
    std::shared_ptr<GeneralModel> generalModel(std::shared_ptr<KillSwitchFirewall> firewall) {
        MainQueue::install(executor);
        return GeneralModel::make(collaborators(std::move(firewall)));
    }

    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();

    // Shows the settings window on `tab` once its resize has settled.
    static void selectTab(PreferencesWindowController& window, PreferencesViewController::Tab tab) {
        window.tabs()->selectTab(tab);
        ASSERT_TRUE(waitUntil([&] { return window.tabs()->resizeAnimation() == nullptr; }));
    }

    std::shared_ptr<QtSheetHost> host;
    std::shared_ptr<AlertDialogPresenter> presenter;
};

} // namespace

TEST_F(SettingsScreensTest, GeneralAndProtocolTabsInBothAppearances) {
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    auto* general = qobject_cast<GeneralViewController*>(
        window->tabs()->screen(PreferencesViewController::General));
    auto* protocols = qobject_cast<ProtocolsViewController*>(
        window->tabs()->screen(PreferencesViewController::Protocol));
    ASSERT_NE(general, nullptr);
    ASSERT_NE(protocols, nullptr);

    for (const auto& [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(appearance);
        selectTab(*window, PreferencesViewController::General);
        // The whole screen fits: the window is as tall as the screen wants.
        EXPECT_GE(general->height(), general->sizeHint().height());
        const int generalHeight = window->height();
        EXPECT_EQ(general->findChild<QComboBox*>("autoConnectTargetComboBox")->currentText(),
                  "Recommended Location");
        saveWindowScreenshot(*window, std::string("settings-general-") + name);
        selectTab(*window, PreferencesViewController::Protocol);
        EXPECT_EQ(protocols->findChild<QComboBox*>("protocolComboBox")->currentText(), "IPSec");
        EXPECT_LT(window->height(), generalHeight); // the shorter tab shrinks the window
        saveWindowScreenshot(*window, std::string("settings-protocol-") + name);
    }
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each control of the auto-connect and protocol settings is live exactly while its caption is not
// dimmed, as the user clicks the real switches and picks the target with the keyboard: connecting
// at start off, on with the recommended location, on with a specific one, and off again with it
// chosen; the automatic protocol on, off (confirmed), and on again.
TEST_F(SettingsScreensTest, EachControlIsLiveExactlyWhileItsCaptionIsNotDimmed) {
    PreservedPreferences().setReconnectOnLaunch(false);
    PreservedPreferences().setAutomaticProtocol(true);
    GeneralViewController::setLocationPicker([](QWidget*, auto) {}); // as the program's lists do
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    selectTab(*window, PreferencesViewController::General);
    const auto caption = [&](const char* key) {
        for (auto* label : window->findChildren<QLabel*>())
            if (label->text().toStdString() == t(key))
                return label;
        ADD_FAILURE() << "no caption " << key;
        return static_cast<QLabel*>(nullptr);
    };
    QLabel* targetCaption = caption("settings.general.auto-connect-target");
    QLabel* locationCaption = caption("settings.general.auto-connect-location");
    QLabel* protocolCaption = caption("settings.protocol.protocol");
    auto* target = window->findChild<QComboBox*>("autoConnectTargetComboBox");
    auto* choose = window->findChild<QPushButton*>("chooseLocationButton");
    auto* protocol = window->findChild<QComboBox*>("protocolComboBox");
    auto* atStart = window->findChild<SettingsSwitch*>("autoConnectAfterLaunchSwitch");
    auto* automatic = window->findChild<SettingsSwitch*>("automaticProtocolSwitch");
    ASSERT_TRUE(targetCaption && locationCaption && protocolCaption && target && choose &&
                protocol && atStart && automatic);
    // Both live, or both not, as `live` says.
    const auto expectLive = [](QLabel* label, QWidget* control, bool live) {
        EXPECT_EQ(label->isEnabled(), control->isEnabled()) << label->text().toStdString();
        EXPECT_EQ(control->isEnabled(), live) << label->text().toStdString();
    };

    expectLive(targetCaption, target, false);
    expectLive(locationCaption, choose, false);

    QTest::mouseClick(atStart, Qt::LeftButton);
    ASSERT_TRUE(PreservedPreferences().reconnectOnLaunch());
    expectLive(targetCaption, target, true);
    expectLive(locationCaption, choose, false);

    target->setFocus();
    QTest::keyClick(target, Qt::Key_End); // "Specific Location"
    ASSERT_EQ(PreservedPreferences().autoConnectVia(),
              PreservedPreferences::AutoConnectVia::Location);
    expectLive(targetCaption, target, true);
    expectLive(locationCaption, choose, true);
    processEventsFor(std::chrono::milliseconds(50)); // the location's name laid out
    saveWindowScreenshot(*window, "settings-general-auto-connect-location");

    QTest::mouseClick(atStart, Qt::LeftButton);
    ASSERT_FALSE(PreservedPreferences().reconnectOnLaunch());
    expectLive(targetCaption, target, false);
    expectLive(locationCaption, choose, false);

    selectTab(*window, PreferencesViewController::Protocol);
    expectLive(protocolCaption, protocol, false);
    QTest::mouseClick(automatic, Qt::LeftButton);
    AlertDialog* confirm = presenter->lastDialog();
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm->findChild<QPushButton*>("alertButton1000"), Qt::LeftButton);
    ASSERT_FALSE(PreservedPreferences().automaticProtocol());
    expectLive(protocolCaption, protocol, true);
    QTest::mouseClick(automatic, Qt::LeftButton);
    ASSERT_TRUE(PreservedPreferences().automaticProtocol());
    expectLive(protocolCaption, protocol, false);

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    GeneralViewController::setLocationPicker({});
}

// The pop-up shows the auto-connect targets in the language of the texts; the setting stored
// is the target, whatever the language.
TEST_F(SettingsScreensTest, TheAutoConnectTargetsShowInTheShownLanguage) {
    platform::UserDefaults::standard().set("AppleLanguages", platform::DefaultsArray{"de"});
    auto model = generalModel(std::make_shared<WaitingFirewall>());
    GeneralViewController screen(model);
    screen.show();
    auto* target = screen.findChild<QComboBox*>("autoConnectTargetComboBox");
    ASSERT_NE(target, nullptr);
    QStringList shown;
    for (int item = 0; item < target->count(); ++item)
        shown << target->itemText(item);
    EXPECT_EQ(shown, (QStringList{"Empfohlener Standort", "Zuletzt verbundener Standort",
                                  "Bestimmter Standort"}));
    EXPECT_EQ(target->currentIndex(), 0);

    target->setCurrentIndex(2);
    emit target->activated(2);
    EXPECT_EQ(PreservedPreferences().autoConnectVia(),
              PreservedPreferences::AutoConnectVia::Location);
    EXPECT_EQ(model->autoConnectSelectedOption.get(),
              std::optional<std::string>("Specific Location"));
    model->setAutoConnectSelectedOption(std::string("Recently Connected Location"));
    EXPECT_EQ(target->currentText(), QStringLiteral("Zuletzt verbundener Standort"));
    platform::UserDefaults::standard().removeObjectForKey("AppleLanguages");
}

TEST_F(SettingsScreensTest, TheKillSwitchShowsItsPendingInstallation) {
    auto firewall = std::make_shared<WaitingFirewall>();
    auto model = generalModel(firewall);
    GeneralViewController screen(model);
    screen.show();
    auto* killSwitch = screen.findChild<SettingsSwitch*>("killSwitchSwitch");
    ASSERT_NE(killSwitch, nullptr);
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    killSwitch->setFocus();

    QTest::keyClick(killSwitch, Qt::Key_Space);
    executor->runUntilIdle();
    EXPECT_TRUE(killSwitch->isChecked());
    EXPECT_TRUE(killSwitch->isPending());
    ASSERT_TRUE(firewall->pending);
    // Pending, it keeps the focus and takes neither keys nor clicks.
    EXPECT_TRUE(killSwitch->hasFocus());
    QTest::keyClick(killSwitch, Qt::Key_Space);
    QTest::mouseClick(killSwitch, Qt::LeftButton);
    executor->runUntilIdle();
    EXPECT_TRUE(killSwitch->isChecked());

    firewall->pending(std::nullopt);
    executor->runUntilIdle();
    EXPECT_FALSE(killSwitch->isPending());
    EXPECT_TRUE(killSwitch->isChecked());
    EXPECT_TRUE(PreservedPreferences().enableIKS());
    EXPECT_EQ(screen.findChild<QLabel*>("helperStatusLabel")->text().toStdString(),
              t("helpertool.installed"));

    // Other switches write their settings as they are clicked.
    screen.findChild<SettingsSwitch*>("autoUpdateSwitch")->click();
    EXPECT_FALSE(PreservedPreferences().automaticallyCheckForUpdate());
}

TEST_F(SettingsScreensTest, AKillSwitchThatFailedShowsOffWithTheLabelBelowItsCaption) {
    PreservedPreferences().setEnableIKS(true);
    auto model = generalModel(std::make_shared<WaitingFirewall>());
    GeneralViewController screen(model);
    screen.resize(screen.sizeHint());
    screen.show();
    auto* killSwitch = screen.findChild<SettingsSwitch*>("killSwitchSwitch");
    auto* label = screen.findChild<QLabel*>("helperStatusLabel");
    ASSERT_TRUE(killSwitch && label);
    EXPECT_TRUE(killSwitch->isChecked());
    EXPECT_FALSE(label->isVisible());

    // The kill switch could not be switched on after a connect.
    PreservedPreferences().setEnableIKS(false);
    platform::NotificationCenter::defaultCenter().post(
        KillSwitchFailure::notificationName,
        KillSwitchFailure{KillSwitchFailure::Operation::enable, false});
    executor->runUntilIdle();
    EXPECT_FALSE(killSwitch->isChecked());
    ASSERT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), t("helpertool.not.installed"));
    QLabel* caption = nullptr;
    for (auto* candidate : screen.findChildren<QLabel*>())
        if (candidate->buddy() == killSwitch)
            caption = candidate;
    ASSERT_NE(caption, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(label->geometry().intersects(caption->geometry()));
    EXPECT_FALSE(label->geometry().intersects(killSwitch->geometry()));
    saveScreenshot(screen, "settings-general-kill-switch-failed");

    executor->advance(std::chrono::seconds(2));
    EXPECT_FALSE(label->isVisible());
}

// While the packet filter the kill switch needs is missing, a button beside the switch leads to
// the page on installing it; once the tool is there, the screen shows it no more.
TEST_F(SettingsScreensTest, TheRuntimeButtonStandsBesideTheKillSwitchWhileTheToolIsMissing) {
    MainQueue::install(executor);
    auto workspace = std::make_shared<RecordingWorkspace>();
    Workspace::install(workspace);
    testsupport::TempDir dir{"runtime-support"};
    auto missingTool = collaborators(std::make_shared<WaitingFirewall>());
    missingTool.runtimeSupport = dir / "nft";
    GeneralViewController screen(GeneralModel::make(missingTool));
    screen.resize(screen.sizeHint());
    screen.show();
    auto* button = screen.findChild<QPushButton*>("runtimePackageButton");
    auto* killSwitch = screen.findChild<SettingsSwitch*>("killSwitchSwitch");
    ASSERT_TRUE(button && killSwitch);
    ASSERT_TRUE(button->isVisible());
    QCoreApplication::processEvents(); // the layout takes the texts read as the screen appeared
    EXPECT_EQ(button->text().toStdString(), t("settings.general.runtime-support"));
    const QRect buttonFrame(button->mapTo(&screen, QPoint()), button->size());
    const QRect switchFrame(killSwitch->mapTo(&screen, QPoint()), killSwitch->size());
    EXPECT_LT(buttonFrame.right(), switchFrame.left()) << "left of the switch";
    EXPECT_NEAR(buttonFrame.center().y(), switchFrame.center().y(), 2) << "on its row";
    saveScreenshot(screen, "settings-general-runtime-support");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://" +
                                       platform::Bundle::main()->string("Runtime Support Host") +
                                       "/kb/dl1998"});

    std::ofstream(dir / "nft") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "nft", std::filesystem::perms::owner_all);
    screen.hide();
    screen.show();
    EXPECT_TRUE(waitUntil([&] { return screen.isVisible(); }));
    EXPECT_FALSE(button->isVisible());
    Workspace::install(nullptr);
}

// An alert started in the settings window opens over it, not over the main window (which would
// come up above the settings): the kill switch's alert while nft is missing, and the alert of a
// page the desktop cannot open, from that alert's own button and from the button beside the
// switch.
TEST_F(SettingsScreensTest, AlertsStartedInTheSettingsWindowOpenOverIt) {
    MainQueue::install(executor);
    testsupport::TempDir empty{"no-browser"};
    const testsupport::ScopedEnvironmentVariable path("PATH", empty.path().string());
    const testsupport::ScopedEnvironmentVariable browser("BROWSER", "");
    Workspace::install(std::make_shared<DesktopWorkspace>());
    QWidget main; // the application's first window
    main.resize(900, 570);
    host->addWindow(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    testsupport::TempDir dir{"runtime-support"};
    auto missingTool = collaborators(std::make_shared<WaitingFirewall>());
    missingTool.runtimeSupport = dir / "nft";
    QPointer<PreferencesWindowController> settings = PreferencesWindowController::showPreferences();
    settings->tabs()->setScreen(PreferencesViewController::General,
                                new GeneralViewController(GeneralModel::make(missingTool)));
    selectTab(*settings, PreferencesViewController::General);
    settings->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(settings));

    const auto overSettings = [&](const char* titleKey) -> AlertDialog* {
        AlertDialog* dialog = presenter->lastDialog();
        EXPECT_NE(dialog, nullptr);
        if (!dialog)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        EXPECT_EQ(dialog->parentWidget(), settings.data());
        EXPECT_EQ(dialog->findChild<QLabel*>("alertTitleLabel")->text().toStdString(), t(titleKey));
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == dialog; }))
            << "the alert is on top, over the settings window";
        EXPECT_FALSE(main.isActiveWindow());
        EXPECT_FALSE(host->attachedSheet(QtSheetHost::idOf(&main)));
        return dialog;
    };
    const auto escape = [&](AlertDialog* dialog) {
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        EXPECT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
    };

    QTest::mouseClick(settings->findChild<SettingsSwitch*>("killSwitchSwitch"), Qt::LeftButton);
    AlertDialog* dialog = overSettings("runtime.support.alert.title");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("alertButton1000"), Qt::LeftButton);
    dialog = overSettings("open.link.failed.title");
    ASSERT_NE(dialog, nullptr);
    escape(dialog);

    QTest::mouseClick(settings->findChild<QPushButton*>("runtimePackageButton"), Qt::LeftButton);
    dialog = overSettings("open.link.failed.title");
    ASSERT_NE(dialog, nullptr);
    saveScreenshot(*dialog, "settings-link-not-opened");
    escape(dialog);

    settings->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Workspace::install(nullptr);
}

// The password-changed alert over the settings window goes, unanswered, with that window when
// signing out closes it; the next password change shows the alert again, over the main window.
TEST_F(SettingsScreensTest, APasswordChangedAlertGoneWithItsWindowShowsAgain) {
    QWidget main; // the application's first window
    main.resize(900, 570);
    host->addWindow(&main);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QPointer<PreferencesWindowController> settings = PreferencesWindowController::showPreferences();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    {
        const SheetHost::AskingWindow asking(QtSheetHost::idOf(settings));
        AccountAlert().showPasswordChanged();
    }
    QPointer<AlertDialog> first = presenter->lastDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), settings.data());
    AccountAlert().showPasswordChanged(); // still shown: no second alert
    EXPECT_EQ(presenter->lastDialog(), first.data());

    settings->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(settings.isNull());
    ASSERT_TRUE(first.isNull());

    AccountAlert().showPasswordChanged();
    AlertDialog* again = presenter->lastDialog();
    ASSERT_NE(again, nullptr) << "the alert that went with its window still counts as shown";
    EXPECT_EQ(again->parentWidget(), &main);
    EXPECT_EQ(again->findChild<QLabel*>("alertTitleLabel")->text().toStdString(),
              t("alert.password.changed.title"));
    QTest::mouseClick(again->findChild<QPushButton*>("alertButton1001"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
}

// A helper that does not answer: the lasting line under the kill switch, in a settings window
// that keeps its size when the line comes and goes.
TEST_F(SettingsScreensTest, AHelperThatDoesNotAnswerIsToldWithoutResizingTheWindow) {
    MainQueue::install(executor);
    auto firewall = std::make_shared<WaitingFirewall>();
    firewall->socketInPlace = true;
    auto model = GeneralModel::make(collaborators(firewall));
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    window->tabs()->setScreen(PreferencesViewController::General, new GeneralViewController(model));
    for (const auto& [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(appearance);
        selectTab(*window, PreferencesViewController::General);
        const QSize size = window->size();
        auto* killSwitch = window->findChild<SettingsSwitch*>("killSwitchSwitch");
        auto* label = window->findChild<QLabel*>("helperStatusLabel");
        ASSERT_TRUE(killSwitch && label);

        killSwitch->click();
        executor->runUntilIdle();
        ASSERT_TRUE(firewall->pending);
        std::exchange(firewall->pending, {})(
            platform::Error("HelperInstaller", 1, "the helper's socket is set at run time"));
        executor->runUntilIdle();
        ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }));
        EXPECT_EQ(label->text().toStdString(), t("helpertool.not.answering"));
        EXPECT_FALSE(killSwitch->isChecked());
        processEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(window->size(), size);
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        saveScreenshot(*window, std::string("settings-general-helper-not-answering-") + name);

        // The next change takes the line away; the window stays as it is.
        killSwitch->click();
        executor->runUntilIdle();
        EXPECT_FALSE(label->isVisible());
        std::exchange(firewall->pending, {})(std::nullopt);
        executor->runUntilIdle();
        killSwitch->click(); // off again, for the next round
        executor->runUntilIdle();
        processEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(window->size(), size);
    }
    window->close();
}

// A switch-off owed since an earlier run to a helper that refuses this version: a settings
// window opened now shows the switch off with the longest of the lasting lines, whole.
TEST_F(SettingsScreensTest, ASwitchOffOwedToARefusingHelperIsToldInANewWindow) {
    MainQueue::install(executor);
    AppPreferences().setKillSwitchOffPending(true);
    auto firewall = std::make_shared<WaitingFirewall>();
    firewall->socketInPlace = true;
    FirewallManagerProtocol::install(
        std::make_shared<settingstest::UnansweringFirewall>(zephhelper::Unanswered::refuses));
    // The start asks the helper at once, and learns why it does not answer.
    KillSwitchOffRetry::resume(executor);
    executor->runUntilIdle();
    QPointer<PreferencesWindowController> window = PreferencesWindowController::showPreferences();
    window->tabs()->setScreen(
        PreferencesViewController::General,
        new GeneralViewController(GeneralModel::make(collaborators(firewall))));
    selectTab(*window, PreferencesViewController::General);
    auto* killSwitch = window->findChild<SettingsSwitch*>("killSwitchSwitch");
    auto* label = window->findChild<QLabel*>("helperStatusLabel");
    ASSERT_TRUE(killSwitch && label);
    ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }));
    EXPECT_EQ(label->text().toStdString(), t("helpertool.refuses.state"));
    EXPECT_FALSE(killSwitch->isChecked());
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    saveScreenshot(*window, "settings-general-helper-refuses");
    window->close();
    KillSwitchOffRetry::stopForTesting();
    KillSwitch::resetForTesting();
    FirewallManagerProtocol::install(nullptr);
}

// The kill switch switched off with the real switch, through the helper client, against a
// stand-in on a real socket:
// - that refuses the switch-off because the kill switch on is another user's: the switch stays
//   Off with no "not changed" alert, and the line says whose kill switch is on until the switch
//   is changed again;
// - that stays silent: asked once, the switch stays Off and the line shows within one and a half
//   deadlines.
TEST_F(SettingsScreensTest, AnUnsuccessfulSwitchOffShowsItsCauseUnderTheSwitch) {
    using namespace std::chrono_literals;
    using helpertest::StandInHelper;
    const testsupport::TempDir dir("stand-in");
    zephhelper::FirewallManager::Configuration configuration;
    configuration.socketPath = dir / "helper.sock";
    configuration.timeout = 1s;
    zephhelper::FirewallManager manager(configuration);
    manager.setLogHandler(nullptr);
    struct Row {
        const char* name;
        std::function<std::unique_ptr<StandInHelper>()> helper;
        const char* line;
    };
    const Row rows[] = {
        {"another user's",
         [&] {
             return std::make_unique<StandInHelper>(
                 configuration.socketPath, [](const std::vector<std::string>& arguments) {
                     const std::string& word = arguments.front();
                     if (word == HelperProtocol::getVersion)
                         return StandInHelper::Answer{{}, HelperInfo::CFBundleShortVersionString};
                     return StandInHelper::Answer{
                         {HelperProtocol::refusal(word, HelperProtocol::anotherUsersKillSwitch)},
                         -1};
                 });
         },
         "helpertool.another.user"},
        {"silent",
         [&] {
             return std::make_unique<StandInHelper>(configuration.socketPath,
                                                    StandInHelper::Unanswering::silent);
         },
         "helpertool.not.answering.state"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto helper = row.helper();
        PreservedPreferences().setEnableIKS(true);
        // A kill switch of this user's may be loaded (the start found one an earlier run left).
        KillSwitch::foundAtStart(true, std::nullopt);
        auto model = generalModel(std::make_shared<HelperKillSwitchFirewall>(manager));
        GeneralViewController screen(model);
        screen.show();
        auto* killSwitch = screen.findChild<SettingsSwitch*>("killSwitchSwitch");
        auto* label = screen.findChild<QLabel*>("helperStatusLabel");
        ASSERT_TRUE(killSwitch && label);
        ASSERT_TRUE(killSwitch->isChecked());

        const auto started = std::chrono::steady_clock::now();
        QTest::mouseClick(killSwitch, Qt::LeftButton);
        ASSERT_TRUE(executor->runUntil([&] { return !model->killSwitchPending.get(); }, 10s));
        if (std::string(row.name) == "silent") {
            EXPECT_LT(std::chrono::steady_clock::now() - started,
                      1500ms + testsupport::scaledForSanitizer(200ms));
            EXPECT_EQ(helper->connections(), 1u);
        }
        ASSERT_TRUE(waitUntil([&] { return label->isVisible(); }));
        EXPECT_EQ(label->text().toStdString(), t(row.line));
        EXPECT_FALSE(killSwitch->isChecked());
        EXPECT_FALSE(PreservedPreferences().enableIKS());
        EXPECT_EQ(presenter->lastDialog(), nullptr) << "no alert";
        saveScreenshot(screen, std::string("settings-general-kill-switch-off-") +
                                   (std::string(row.name) == "silent" ? "silent" : "another-user"));

        // The next change of the switch takes the line away.
        QTest::mouseClick(killSwitch, Qt::LeftButton);
        executor->runUntilIdle();
        EXPECT_FALSE(label->isVisible());
        executor->runUntil([&] { return !model->killSwitchPending.get(); }, 10s);
        KillSwitchOffRetry::stopForTesting();
        KillSwitch::resetForTesting();
        AppPreferences().setKillSwitchOffPending(false);
    }
}

TEST_F(SettingsScreensTest, TheProtocolPopUpShowsAStoredProtocolItDoesNotOffer) {
    PreservedPreferences().setSelectedProtocol(PreservedPreferences::VPNProtocol::TCP);
    ProtocolsViewController screen;
    screen.show();
    auto* protocol = screen.findChild<QComboBox*>("protocolComboBox");
    EXPECT_EQ(protocol->currentText(), "TCP");
    protocol->setCurrentIndex(protocol->findText("IKEv2"));
    emit protocol->activated(protocol->currentIndex());
    EXPECT_EQ(PreservedPreferences().selectedProtocol(), PreservedPreferences::VPNProtocol::IKEv2);
    EXPECT_EQ(protocol->count(), 2);
}

// The language sheet from the keyboard, as the account switcher: nothing is chosen when it opens
// and the row the keyboard is on (the current language) looks like the others. Return chooses
// that row without changing anything; with another language chosen, Change is the default button
// and Return changes to it; with the current one chosen, Return does nothing.
TEST_F(SettingsScreensTest, TheLanguageSheetChangesToAnotherLanguageOnly) {
    AppPreferences().setPreferredLanguageCode("en");
    QWidget window;
    window.resize(560, 420);
    host->addWindow(&window);
    window.show();
    struct Opened {
        QPointer<LanguagesController> sheet;
        QListWidget* list;
        QPushButton* change;
        int answer = -1;
    };
    auto open = [&](Opened& opened) {
        opened.sheet = new LanguagesController(&window);
        host->attachSheet(&window, opened.sheet, SheetHost::SheetKind::Window);
        QObject::connect(opened.sheet, &QDialog::finished,
                         [&opened](int response) { opened.answer = response; });
        opened.sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowActive(opened.sheet));
        opened.list = opened.sheet->findChild<QListWidget*>("languagesListWidget");
        opened.change = opened.sheet->findChild<QPushButton*>("changeButton");
        ASSERT_EQ(opened.sheet->focusWidget(), opened.list) << "the keyboard starts in the list";
    };
    // Keys go where the keyboard is.
    auto press = [](Opened& opened, Qt::Key key) {
        QTest::keyClick(opened.sheet->focusWidget(), key);
    };

    for (const auto& [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(appearance);
        Opened opened;
        open(opened);
        if (HasFatalFailure())
            return;
        QListWidget* list = opened.list;
        ASSERT_EQ(list->count(), 3); // de, en, fr
        EXPECT_EQ(list->item(1)->text(), "English - English");
        EXPECT_EQ(list->item(0)->text(), "German - Deutsch");

        // Opened: the keyboard is on the current language, which is not chosen and looks like
        // the other rows (the right of each row, clear of its text).
        auto fills = [&] {
            const QImage drawn = list->viewport()->grab().toImage();
            std::vector<QColor> colors;
            for (int row = 0; row < list->count(); ++row) {
                const QRect rect = list->visualItemRect(list->item(row));
                colors.push_back(drawn.pixelColor(QPoint(rect.right() - 20, rect.center().y()) *
                                                  drawn.devicePixelRatio()));
            }
            return colors;
        };
        // The current language's check mark, at the left of its row: pixels that stand out from
        // the row's fill.
        auto markPixels = [&] {
            const QImage drawn = list->viewport()->grab().toImage();
            const qreal ratio = drawn.devicePixelRatio();
            const QRect rect = list->visualItemRect(list->item(1));
            const QColor fill =
                drawn.pixelColor(QPoint(rect.right() - 20, rect.center().y()) * ratio);
            int count = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x < rect.left() + list->iconSize().width() + 6; ++x) {
                    const QColor pixel = drawn.pixelColor(QPoint(x, y) * ratio);
                    count += std::max({std::abs(pixel.red() - fill.red()),
                                       std::abs(pixel.green() - fill.green()),
                                       std::abs(pixel.blue() - fill.blue())}) > 80;
                }
            return count;
        };
        EXPECT_EQ(list->currentRow(), 1);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_GT(markPixels(), 8) << "the current language is marked";
        const auto atOpening = fills();
        EXPECT_EQ(atOpening[1], atOpening[2]) << "the focused row is drawn like the others";
        saveScreenshot(*opened.sheet, std::string("language-sheet-opened-") + name);

        // Return chooses it; Change stays off for the current language.
        press(opened, Qt::Key_Return);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->row(list->selectedItems().first()), 1);
        EXPECT_FALSE(opened.change->isEnabled());
        EXPECT_EQ(opened.answer, -1);
        EXPECT_NE(fills()[1], atOpening[1]) << "the chosen row is filled";
        EXPECT_GT(markPixels(), 8) << "the mark stays on its row chosen";
        saveScreenshot(*opened.sheet, std::string("language-sheet-current-chosen-") + name);

        press(opened, Qt::Key_Down);
        EXPECT_EQ(list->row(list->selectedItems().first()), 2);
        EXPECT_TRUE(opened.change->isEnabled());
        EXPECT_TRUE(opened.change->isDefault());
        saveScreenshot(*opened.sheet, std::string("language-sheet-") + name);

        // Cancel stores nothing.
        opened.sheet->findChild<QPushButton*>("cancelButton")->click();
        EXPECT_EQ(opened.answer, 0);
        EXPECT_EQ(AppPreferences().preferredLanguageCode(), "en");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(opened.sheet.isNull());
    }

    // Return with the current language chosen does nothing; with another, it changes to it.
    Opened opened;
    open(opened);
    if (HasFatalFailure())
        return;
    press(opened, Qt::Key_Return);
    press(opened, Qt::Key_Return);
    EXPECT_EQ(opened.answer, -1);
    ASSERT_FALSE(opened.sheet.isNull());
    press(opened, Qt::Key_Up);
    press(opened, Qt::Key_Return);
    EXPECT_EQ(opened.answer, 1);
    EXPECT_EQ(AppPreferences().preferredLanguageCode(), "de");
    EXPECT_FALSE(host->attachedSheet(QtSheetHost::idOf(&window)));
}
