/*
 * Shows the alerts of the account, connection, prompt and settings classes as real dialogs and
 * checks how they end and what they set off. Time, event tracking and the tunnel are replaced: a
 * hand-driven executor serves as the main queue, one recorder keeps the tracked events, and a fake
 * control lists the calls made to it. A test shows an alert, gets its dialog through
 * shownDialog(), answers it or moves the clock, and then reads what was recorded. The two large
 * tables run many alerts on one window, so each must be gone before the next is shown.
 */
#include "app/connection/CollaboratorFactories.h"
#include "app/connection/ConnectionInfo.h"
#include "app/core/Alert.h"
#include "app/core/EventTracking.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/VPNAccount.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AccountAlert.h"
#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/SettingsAlert.h"
#include "app/ui/settings/screens/AlertDialog.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "app/ui/settings/screens/AutoDialView.h"
#include "platform/dispatch/ManualExecutor.h"
#include "tests/app/connection/FakeZephControl.h"
#include "tests/app/core/RecordingClients.h"
#include "tests/support/ScreenTest.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

// The catalogue's alerts as real dialogs on a first window.
class CatalogueScreensTest : public testsupport::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        MainQueue::install(executor);
        EventTracking::setMainInstance(tracking);
        host = QtSheetHost::installForApplication();
        presenter = AlertDialogPresenter::installForApplication(host);
        window = std::make_unique<QWidget>();
        window->resize(900, 570);
        host->addWindow(window.get());
        window->show();
    }
    // Collaborators go back first, because a test may have installed one that captures this
    // fixture. An alert that is still open is dismissed next, while presenter, host and window are
    // all there to handle it. The application-wide hooks are cleared last.
    void TearDown() override {
        SharedCollaborators::install(std::nullopt);
        Alert::dismissAttachedSheet();
        window.reset();
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        EventTracking::setMainInstance(nullptr);
        MainQueue::install(nullptr);
    }

    // Can return null after recording a failure: gtest's ASSERT macros need a function returning
    // void, so EXPECT is used here and callers must still check the pointer before they use it.
    AlertDialog* shownDialog() {
        AlertDialog* dialog = presenter->lastDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        }
        return dialog;
    }

    // A signed-in account whose login has two VPN accounts (its alerts offer the switcher).
    static void signInWithTwoAccounts() {
        User user;
        user.setClientId(4242);
        user.setVpnUsername("velmora-demo");
        // The first account has the same name as the signed-in user and is expired; the second is
        // active and is the one left to switch to.
        PreservedPreferences().setVpnAccounts(
            {VPNAccount("velmora-demo", "expired", "annual", "card", "", "", "1"),
             VPNAccount("velmora-second", "active", "annual", "card", "", "", "2")});
    }

    // Returns the countdown so that a test can look at its timer and remaining seconds. The table
    // tests ignore the result and need the dialog alone.
    std::shared_ptr<AutoDialModel> showKillSwitchAlert() {
        auto countdown = std::make_shared<AutoDialModel>(zeph);
        ConnectionAlert().showKillSwitchUnableToConnect(countdown, AppPreferences(),
                                                        EventTracker());
        return countdown;
    }

    // The clock of every test here: time passes only through advance(), so a ten-second countdown
    // takes no real waiting and cannot run out by accident.
    std::shared_ptr<platform::ManualExecutor> executor =
        std::make_shared<platform::ManualExecutor>();
    std::shared_ptr<nettest::RecordingTracking> tracking =
        std::make_shared<nettest::RecordingTracking>();
    // Lists the calls it receives as text in the order they came, so a test can check both which
    // were made and their sequence. An empty list means the alert left the tunnel alone.
    std::shared_ptr<FakeZephControl> zeph = std::make_shared<FakeZephControl>();
    std::shared_ptr<QtSheetHost> host;
    std::shared_ptr<AlertDialogPresenter> presenter;
    std::unique_ptr<QWidget> window;
};

// Nobody presses a button here. The countdown starts at 10, reads 9 after one second, and at zero
// has to close the alert and reconnect by itself.
TEST_F(CatalogueScreensTest, TheCountdownInTheAlertEndsItAndReconnects) {
    const auto countdown = showKillSwitchAlert();
    AlertDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* label = dialog->findChild<QLabel*>("autoDialMessageLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), AutoDialModel::counterMessage(10));
    executor->advance(1s);
    EXPECT_EQ(label->text().toStdString(), AutoDialModel::counterMessage(9));
    // The check above compares two results of the same formatting, which would agree even if the
    // number were missing from the text. This one makes sure that the digit is really shown.
    EXPECT_NE(label->text().indexOf('9'), -1);

    // One second has passed already, so nine more make up the full ten.
    executor->advance(9s);
    EXPECT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
    EXPECT_FALSE(host->attachedSheet(QtSheetHost::idOf(window.get())));
    // The order is part of the check: the connectivity check is switched off before the reconnect
    // is asked for, and each happens once.
    EXPECT_EQ(zeph->calls,
              (std::vector<std::string>{"setDoCheckInternetConnectivity false", "reconnectVPN"}));
}

// The counterpart of the test above: an answer given in time must cancel the pending reconnect,
// not just close the dialog.
TEST_F(CatalogueScreensTest, ResumingTheInternetStopsTheCountdown) {
    const auto countdown = showKillSwitchAlert();
    AlertDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // Two seconds bring the counter from 10 to 8, so the click lands in the middle of a running
    // countdown.
    executor->advance(2s);
    QTest::mouseClick(dialog->findChild<QPushButton*>("alertButton1001"), Qt::LeftButton);
    EXPECT_FALSE(countdown->timer->isValid());
    // Twenty seconds is well past the eight that were left, so a timer still running would have
    // reconnected by now. The counter staying at 8 shows that it stopped at the click.
    executor->advance(20s);
    EXPECT_EQ(countdown->start, 8);
    EXPECT_TRUE(zeph->calls.empty());
}

// Follows typed text from the field to the tracked event: what stands in the field when the first
// button is pressed is what gets sent.
TEST_F(CatalogueScreensTest, TheCommentFieldFollowsTyping) {
    int completions = 0;
    PromptAlert().showRequestLocation("Lima", "none", [&] { ++completions; });
    AlertDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QPlainTextEdit*>("alertTextEdit");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->size(), QSize(275, 50));
    EXPECT_EQ(field->placeholderText().toStdString(),
              Localization::localizedString("request.location.alert.comment.field.placeholder"));
    QTest::keyClicks(field, "Peru, please");
    QTest::mouseClick(dialog->findChild<QPushButton*>("alertButton1000"), Qt::LeftButton);
    // Exactly one completion and one event: a single click must not submit the comment twice.
    EXPECT_EQ(completions, 1);
    const auto sent = tracking->events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].event, "app_submit_request_location_comments");
    EXPECT_EQ(sent[0].properties["comments"], "Peru, please");
}

// Escape closes every alert of the catalogue: with its way out where it has one (the only button,
// "Cancel", "Not Now", "Later", "OK" beside an action), and without any button's answer where
// each of its buttons acts.
TEST_F(CatalogueScreensTest, EscapeClosesEveryAlertWithItsWayOut) {
    // Needed by the rows that name two accounts: the alerts then offer the switcher as a further
    // button, and the way out must still be the second one.
    signInWithTwoAccounts();
    const auto server =
        std::make_shared<ZephBPC::Server>("DE", "Germany", ZephBPC::ServerType::Country, "DE");
    // The settings alerts are told which window to attach to, while the others are shown without
    // naming one. The id is copied into the lambdas, and the same window is checked after each
    // row.
    const WindowId first = QtSheetHost::idOf(window.get());
    constexpr int only = AlertResponse::firstButton;
    constexpr int second = AlertResponse::secondButton;
    // The stop value, meaning that no button was chosen. It fits the rows where every button does
    // something, such as the kill switch countdown.
    constexpr int none = AlertResponse::stop;
    // The alert is kept as a function because it must be built and shown at its turn in the loop,
    // not while the table is being filled.
    struct Row {
        const char* name;
        std::function<void()> show;
        int answer;
    };
    const Row rows[] = {
        {"critical", [] { Alert().showCritical("Title", "Message"); }, only},
        {"message", [] { Alert().showMessage("Title", "Message"); }, only},
        {"character limit", [] { Alert().showCharacterLimitExceeded(); }, only},
        {"data store upgraded", [] { Alert().showDataStoreUpgraded(); }, only},
        {"error", [] { Alert().showError(platform::Error("Network", -1000, "Offline")); }, only},
        {"account expired, two accounts",
         [] {
             AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                               AccountAlert::Source::connect, EventTracker());
         },
         second},
        {"account disabled", [] { AccountAlert().showAccountDisabled(PreservedPreferences()); },
         second},
        {"grace period", [] { AccountAlert().showGracePeriod("card", "Dashboard"); }, second},
        {"password changed", [] { AccountAlert().showPasswordChanged(); }, second},
        {"live chat", [] { AccountAlert().showLiveChatSupport(); }, second},
        {"not migrated",
         [] {
             AccountAlert().showUserNotMigratedToEmail("velmora-demo", "u", true,
                                                       AccountAlert::LoginVia::email,
                                                       EventTracker());
         },
         second},
        {"reconnect refused while the kill switch holds",
         [] {
             AccountAlert::showReconnectRefused(platform::Error("UserStatus", 533, "disabled"),
                                                true);
         },
         second},
        {"change location",
         [this, server] {
             ConnectionAlert().showChangeLocation(zeph, server, ConnectVia::Country,
                                                  SelectedInterfaceScreen::Location,
                                                  ConnectionInitiatedBy::User,
                                                  SelectedInterface::List, false);
         },
         second},
        {"same location",
         [] {
             ConnectionAlert().showSameLocation(ConnectVia::Country, SelectedInterface::List,
                                                SelectedInterfaceScreen::Location, "Germany");
         },
         only},
        {"dedicated protocol",
         [this, server] {
             ConnectionAlert().showDedicatedProtocolNotSupported(zeph, PreservedPreferences(),
                                                                 server);
         },
         second},
        {"switch server",
         [this] { ConnectionAlert().showSwitchServer(AppPreferences(), EventTracker(), zeph); },
         second},
        {"kill switch countdown", [this] { showKillSwitchAlert(); }, none},
        {"cancel connecting", [this] { ConnectionAlert().showVPNCancel(EventTracker(), zeph); },
         second},
        {"unstable connection", [] { ConnectionAlert().showUnstableConnection(); }, second},
        {"dedicated IP info", [] { ConnectionAlert().showDedicatedIPInfo(); }, only},
        {"desired outcome",
         [] {
             PromptAlert().showDesiredOutcome(ConnectionInfo{}, PreservedPreferences(),
                                              AppPreferences(), EventTracker(), {});
         },
         none},
        {"rate on store",
         [] { PromptAlert().showRateOnStore(true, PreservedPreferences(), EventTracker()); },
         second},
        {"refer a friend",
         [] { PromptAlert().showReferAFriend(PreservedPreferences(), User(), EventTracker()); },
         second},
        {"ticket submitted", [] { PromptAlert().showTicketSubmitted("42", User()); }, second},
        {"request location", [] { PromptAlert().showRequestLocation("Lima", "none", {}); },
         second},
        {"runtime support", [] { PromptAlert().showRuntimeSupport(); }, second},
        {"page not opened",
         [] { PromptAlert().showLinkNotOpened("https://www.velmora.test/applinks/faq", {}); },
         second},
        {"clear preferences",
         [first] { SettingsAlert().showClearPreferences(PreservedPreferences(), first); },
         second},
        {"kill switch cannot change",
         [first] { SettingsAlert().showKillSwitchCannotChange(first); }, only},
        {"automatic protocol",
         [first] { SettingsAlert().showAutomaticProtocolDisable(first, {}); }, second},
        {"change language", [first] { SettingsAlert().showChangeLanguage(first); }, second},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.show();
        AlertDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        std::optional<int> answer;
        // Reads the result from Qt's own finished signal, since these alerts bring their own
        // handlers and give the test no place for one. The value starts empty, so an alert that
        // never finishes fails the comparison instead of passing on a leftover number.
        QObject::connect(dialog, &QDialog::finished, [&answer](int result) { answer = result; });
        // Where the keyboard is: the default button, or the field of an alert that asks for text.
        ASSERT_NE(dialog->focusWidget(), nullptr);
        // The key goes to the child that holds the keyboard, as it would for a user. In the
        // request location alert that is the text field, which has to let Escape through to the
        // dialog.
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(answer, row.answer);
        // Waits for the release before the next row, so that shownDialog() cannot hand back the
        // dialog just closed.
        ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
        EXPECT_FALSE(host->attachedSheet(first));
    }
    // Checked once for the whole table, as the fake is shared by its rows. The clock is never
    // advanced in this test, so the countdown row cannot reconnect on its own either.
    EXPECT_TRUE(zeph->calls.empty()) << "no answer that acts";
}

// The tunnel lives in the program: while connected, the language alert says that restarting now
// ends the connection (the layout variants show it in German and French).
TEST_F(CatalogueScreensTest, WhileConnectedTheLanguageAlertSaysRestartingEndsTheConnection) {
    // Copies the current set and replaces just the facade, which leaves the other collaborators as
    // they were. TearDown undoes the change by installing none.
    auto collaborators = SharedCollaborators::current();
    collaborators.facade = [this] { return zeph; };
    SharedCollaborators::install(collaborators);
    // The alert chooses its message when it is shown, so the state has to be connected before
    // that.
    zeph->status = zephsdk::ZephVPNState::connected;
    for (const auto& [appearance, name] :
         {std::pair{AppPreferences::AppearanceOption::Light, "light"},
          std::pair{AppPreferences::AppearanceOption::Dark, "dark"}}) {
        setAppearance(appearance);
        SettingsAlert().showChangeLanguage(QtSheetHost::idOf(window.get()));
        AlertDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        auto* message = dialog->findChild<QLabel*>("alertMessageLabel");
        ASSERT_NE(message, nullptr);
        // The connected case has a text of its own under a separate key. Comparing with the
        // localized string keeps the check valid if the wording is edited.
        EXPECT_EQ(message->text().toStdString(),
                  Localization::localizedString("setting.change.language.alert.message.connected"));
        saveScreenshot(*dialog, std::string("alert-change-language-connected-") + name);
        Alert::dismissAttachedSheet();
        ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
    }
}

// Takes one picture per table row; a row without an appearance is Light. The names become the
// names of the pictures, so they must differ.
TEST_F(CatalogueScreensTest, Screenshots) {
    signInWithTwoAccounts();
    struct Shot {
        const char* name;
        std::function<void()> show;
        AppPreferences::AppearanceOption appearance = AppPreferences::AppearanceOption::Light;
    };
    const Shot shots[] = {
        {"alert-account-expired",
         [] {
             AccountAlert().showAccountExpired(User(), PreservedPreferences(),
                                               AccountAlert::Source::connect, EventTracker());
         }},
        {"alert-reconnect-refused-expired",
         [] {
             // The same error as in the next shot, but with false where that one has true, so the
             // two pictures differ by the kill switch alone.
             AccountAlert::showReconnectRefused(platform::Error("UserStatus", 701, "expired"),
                                                false);
         }},
        {"alert-reconnect-refused-expired-kill-switch",
         [] {
             AccountAlert::showReconnectRefused(platform::Error("UserStatus", 701, "expired"),
                                                true);
         }},
        {"alert-reconnect-refused-disabled-kill-switch-dark",
         [] {
             AccountAlert::showReconnectRefused(platform::Error("UserStatus", 533, "disabled"),
                                                true);
         },
         AppPreferences::AppearanceOption::Dark},
        {"alert-reconnect-refused-password-kill-switch",
         [] {
             AccountAlert::showReconnectRefused(platform::Error("UserStatus", 999, "password"),
                                                true);
         }},
        {"alert-change-location",
         [this] {
             ConnectionAlert().showChangeLocation(
                 zeph,
                 std::make_shared<ZephBPC::Server>("DE", "Germany", ZephBPC::ServerType::Country,
                                                   "DE"),
                 ConnectVia::Country, SelectedInterfaceScreen::Location,
                 ConnectionInitiatedBy::User, SelectedInterface::List, false);
         }},
        {"alert-kill-switch-countdown-light", [this] { showKillSwitchAlert(); }},
        {"alert-kill-switch-countdown-dark", [this] { showKillSwitchAlert(); },
         AppPreferences::AppearanceOption::Dark},
        {"alert-request-location", [] { PromptAlert().showRequestLocation("Lima", "none", {}); }},
        {"alert-rate-on-store",
         [] { PromptAlert().showRateOnStore(true, PreservedPreferences(), EventTracker()); },
         AppPreferences::AppearanceOption::Dark},
        {"alert-refer-a-friend",
         [] { PromptAlert().showReferAFriend(PreservedPreferences(), User(), EventTracker()); }},
        {"alert-desired-outcome",
         [] {
             PromptAlert().showDesiredOutcome(ConnectionInfo{}, PreservedPreferences(),
                                              AppPreferences(), EventTracker(), {});
         }},
        {"alert-clear-preferences",
         [this] {
             SettingsAlert().showClearPreferences(PreservedPreferences(),
                                                  QtSheetHost::idOf(window.get()));
         }},
    };
    for (const auto& shot : shots) {
        SCOPED_TRACE(shot.name);
        setAppearance(shot.appearance);
        shot.show();
        AlertDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        // The countdown starts at 10, so three seconds leave 7. The step is run for all shots, and
        // alerts without a countdown have nothing to count.
        executor->advance(3s); // a countdown shows 7
        // Lets Qt handle the pending layout and paint events, so the picture shows the new number
        // and not the one before it.
        QCoreApplication::processEvents();
        saveScreenshot(*dialog, shot.name);
        Alert::dismissAttachedSheet();
        // The next shot changes the appearance and shows a new alert, which should not happen
        // while the old dialog is still being released.
        ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
    }
}

} // namespace
