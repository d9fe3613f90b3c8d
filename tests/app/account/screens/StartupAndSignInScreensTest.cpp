/*
 * Drives the start-up window, the sign-in form and the account switcher through their real
 * widgets, with the account server answering on the other side. showStartup() builds the window,
 * typeAndSignIn() fills the form and clicks, and switcher() waits for the sheet that an e-mail
 * sign-in leads to; the checks then read User, the selected tab, and the recorded alerts and
 * addresses. Replies come through the event loop, so outcomes are waited for with pump(), and
 * settle() gives an unwanted extra event time to appear before its absence is checked.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/account/screens/AccountRowView.h"
#include "app/account/screens/InitialViewController.h"
#include "app/account/screens/LoginViewController.h"
#include "app/account/screens/SwitchAccountViewController.h"
#include "app/core/Alert.h"
#include "app/core/Localization.h"
#include "app/core/screens/QtSheetHost.h"
#include "tests/app/account/screens/AccountScreensTestSupport.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/cloud/UpdateScreen.h"

using namespace accountscreens;
using platform::json::Json;
using zephsdk::ZephVPNState;

namespace {

// Keeps what the start-up screen hands to the update screen. It is not a widget: the test supplies
// a separate label as the visible part.
class RecordingUpdateScreen : public UpdateScreen {
public:
    void setForceUpdate(bool value) override { forceUpdate = value; }
    void setAvailableVersion(const std::string& value) override { version = value; }
    void setReleaseNote(const std::string& value) override { releaseNote = value; }
    // Empty until the setter is called, so a comparison with true or false also proves that the
    // call was made.
    std::optional<bool> forceUpdate;
    std::string version;
    std::string releaseNote;
};

// The main window's content as the program builds it: the start-up screen in a window of the
// sign-in size, with a stand-in main screen.
class StartupScreens : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        // One key goes to both places, the written keys and accounts(), so that the two agree; two
        // separately made keys would differ.
        const std::string key = accounttest::makePrivateKeyBase64();
        writeKeys({{"passwordKeyMac", key}});
        accounts().setPasswordKey(key);
    }
    void TearDown() override {
        // Deletes the start-up screen with the window while the base fixture's recorders are still
        // installed. The raw pointer initial must not be used after this.
        window.reset();
        AccountScreenTest::TearDown();
    }

    InitialViewController& showStartup() {
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        initial = new InitialViewController;
        // Runs when the screen asks for its main screen, not here, so mainScreen stays null until
        // then and a test can tell whether it has been made.
        initial->setMainScreen([this] {
            mainScreen = new QLabel(QStringLiteral("main screen"));
            return mainScreen;
        });
        // Adding the screen to the layout makes it a child of window, which deletes it; initial
        // does not own it.
        layout->addWidget(initial);
        window->resize(360, 570);
        window->show();
        settle();
        return *initial;
    }

    LoginViewController& login() { return *initial->loginController(); }

    // Clears both fields first, so one test can sign in several times on the same form. It returns
    // right after the click and leaves the waiting to the caller, because the server's answer
    // comes later.
    void typeAndSignIn(const std::string& name, const std::string& password) {
        auto* user = login().findChild<QLineEdit*>("usernameTextField");
        auto* secret = login().findChild<QLineEdit*>("passwordTextField");
        user->clear();
        secret->clear();
        // Typed field by field, as a user does (the keyboard ends in the password field).
        user->setFocus();
        QTest::keyClicks(user, QString::fromStdString(name));
        secret->setFocus();
        QTest::keyClicks(secret, QString::fromStdString(password));
        login().findChild<QPushButton*>("loginButton")->click();
    }

    bool signedIn() {
        return pump([] { return User().loggedIn(); });
    }

    // Signs in with the e-mail of a login that owns two VPN accounts: the switcher it shows.
    SwitchAccountViewController* emailSignInSwitcher() {
        showStartup();
        const auto demo = devservice::AccountServer::demoEmailSignIn();
        typeAndSignIn(demo.username, demo.password);
        SwitchAccountViewController* sheet = switcher();
        settle();
        return sheet;
    }

    // Polls, because the sheet opens after the login reply has been handled. If none appears
    // within 20 s the result is null, so callers assert before using it.
    SwitchAccountViewController* switcher() {
        SwitchAccountViewController* found = nullptr;
        pump([&] { return (found = shown<SwitchAccountViewController>()) != nullptr; });
        return found;
    }

    // A row's texts live in a widget set on the list item, not in the item itself, hence
    // itemWidget(). The cast gives null for a widget of another type.
    static AccountRowView* rowView(SwitchAccountViewController& sheet, int row) {
        return qobject_cast<AccountRowView*>(
            sheet.tableView()->itemWidget(sheet.tableView()->item(row)));
    }

    std::vector<std::string> rowNames(SwitchAccountViewController& sheet) {
        std::vector<std::string> names;
        for (int row = 0; row < sheet.tableView()->count(); ++row)
            names.push_back(rowView(sheet, row)->userName()->text().toStdString());
        return names;
    }

    std::unique_ptr<QWidget> window;
    InitialViewController* initial = nullptr;
    QLabel* mainScreen = nullptr;
};

} // namespace

TEST_F(StartupScreens, StartsOnSignInAndTheDemoAccountSignsIn) {
    showStartup();
    EXPECT_EQ(initial->selectedTab(), InitialViewController::LoginTab);
    EXPECT_EQ(mainScreen, nullptr) << "the main screen is made when it is first shown";
    Screens::saveScreenshot(*window, "sign-in-light");
    // Its links are underlined, the one beside its sentence included.
    for (const char* link : {"forgotPasswordButton", "signUpButton", "supportButton"}) {
        auto* button = login().findChild<QPushButton*>(link);
        ASSERT_NE(button, nullptr) << link;
        EXPECT_TRUE(Screens::drawnUnderlined(*button, button->text())) << link;
    }
    setAppearance(AppPreferences::AppearanceOption::Dark);
    Screens::saveScreenshot(*window, "sign-in-dark");

    const auto demo = devservice::AccountServer::demoSignIn();
    // The stored name is compared with the bare one below, so the white space typed around it must
    // not survive sign-in.
    typeAndSignIn("  " + demo.username + "\t", demo.password);
    // Checked straight after the click with no events run in between, so the form has to be marked
    // busy at once.
    EXPECT_TRUE(login().requestInProcess.get());
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(User().vpnUsername(), demo.username);
    ASSERT_TRUE(pump([&] { return initial->selectedTab() == InitialViewController::MainTab; }));
    EXPECT_TRUE(mainScreen->isVisible());
    // The window asks for the room of the main screen, not of the sign-in form under it.
    EXPECT_EQ(initial->minimumSizeHint().height(), mainScreen->minimumSizeHint().height());
    EXPECT_FALSE(login().requestInProcess.get());
    EXPECT_FALSE(login().errorMessage.get());
}

TEST_F(StartupScreens, SignInErrorsAndEveryThirdRejectionOffersLiveChat) {
    showStartup();
    // An empty password: the critical alert, and nothing is sent.
    typeAndSignIn("velmora-demo", "");
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(presenter->last().alert.alertStyle, AlertStyle::Critical);
    EXPECT_EQ(presenter->last().alert.informativeText,
              Localization::localizedString("login.invalid-credentials.alert.message"));
    EXPECT_TRUE(service.requests("POST", "/gateway/user/login").empty());
    // Answers the first alert, which stays in the presented list; the counts below therefore go on
    // from 1.
    presenter->press(AlertResponse::firstButton);

    // Rejections: the server's message inline twice, then live chat.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        // Live chat is expected at attempt 3, so the empty password tried before the loop is not
        // counted as a rejection. If it were, the chat offer would come at attempt 2.
        SCOPED_TRACE(attempt);
        typeAndSignIn("velmora-demo", "wrong-password");
        ASSERT_TRUE(pump([&] { return !login().requestInProcess.get(); }));
        if (attempt < 3) {
            ASSERT_TRUE(login().errorMessage.get());
            EXPECT_FALSE(login().errorMessage.get()->empty());
            EXPECT_TRUE(login().findChild<QLabel*>("errorLabel")->isVisible());
            EXPECT_EQ(presenter->presented.size(), 1u);
            // The keyboard is back in the password field, where Enter tries again.
            EXPECT_EQ(window->focusWidget(), login().findChild<QLineEdit*>("passwordTextField"));
        } else {
            ASSERT_EQ(presenter->presented.size(), 2u);
            EXPECT_EQ(presenter->last().alert.messageText,
                      Localization::localizedString("live.chat.support.alert.title"));
        }
    }
    EXPECT_FALSE(User().loggedIn());
}

TEST_F(StartupScreens, EmailSignInPicksAnAccountThenOneSwitchPostsEachNotificationOnce) {
    // The login owns two VPN accounts: the switcher lists what the login stored.
    SwitchAccountViewController* sheet = emailSignInSwitcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(service.requests("GET", "/gateway/user/accountstatus").empty());
    EXPECT_EQ(rowNames(*sheet), (std::vector<std::string>{"velmora-demo", "velmora-second"}));
    EXPECT_FALSE(sheet->findChild<QPushButton*>("switchButton")->isEnabled());
    sheet->tableView()->setCurrentRow(0);
    Screens::saveScreenshot(*sheet->window(), "switcher-light");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    Screens::saveScreenshot(*sheet->window(), "switcher-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);
    ASSERT_TRUE(sheet->findChild<QPushButton*>("switchButton")->isEnabled());
    sheet->findChild<QPushButton*>("switchButton")->click();
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(User().vpnUsername(), "velmora-demo");
    ASSERT_TRUE(pump([&] { return initial->selectedTab() == InitialViewController::MainTab; }));

    // While connected the switcher does not open.
    zeph->status = ZephVPNState::connected;
    platform::NotificationCenter::defaultCenter().post(showVPNAccountsNotification);
    settle();
    EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr);
    ASSERT_FALSE(presenter->presented.empty());
    EXPECT_EQ(presenter->last().alert.messageText, Localization::localizedString("vpn.connected"));
    zeph->status = ZephVPNState::disconnected;

    // From the start-up screen the switcher asks the server, and the account in use can't be
    // chosen.
    std::vector<std::string> posted;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The user name is read when the notification arrives, so the recorded text proves that the
    // new account was already stored by then.
    auto accountChanged = center.addObserver(vpnAccountDidChangeNotification, [&](const auto&) {
        posted.push_back("account:" + User().vpnUsername().value_or(""));
    });
    auto refreshed = center.addObserver(PreservedPreferences::preferencesRefreshedNotification,
                                        [&](const auto&) { posted.push_back("refreshed"); });
    center.post(showVPNAccountsNotification);
    sheet = switcher();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(pump([&] { return !sheet->fetchingAccountStatus.get(); }));
    // One request here, where the switcher opened by the sign-in made none: that one used the
    // accounts from the login reply.
    EXPECT_EQ(service.requests("GET", "/gateway/user/accountstatus").size(), 1u);
    const auto names = rowNames(*sheet);
    ASSERT_EQ(names.size(), 2u);
    // The order of the fetched rows is not assumed. With velmora-demo in row 0, inUse is 0 and the
    // other row is 1 - 0 = 1; with it in row 1, the other row is 0.
    const int inUse = names[0] == "velmora-demo" ? 0 : 1;
    // Goes to the other row first, so that moving to the account in use is a real change of row
    // and the button has to be disabled again.
    sheet->tableView()->setCurrentRow(1 - inUse);
    sheet->tableView()->setCurrentRow(inUse);
    EXPECT_FALSE(sheet->findChild<QPushButton*>("switchButton")->isEnabled());
    sheet->tableView()->setCurrentRow(1 - inUse);
    ASSERT_TRUE(sheet->findChild<QPushButton*>("switchButton")->isEnabled());
    sheet->findChild<QPushButton*>("switchButton")->click();

    // Waits for two entries and then settles, so a repeated notification has time to arrive and
    // would break the exact comparison.
    ASSERT_TRUE(pump([&] { return posted.size() >= 2; }));
    settle();
    EXPECT_EQ(posted, (std::vector<std::string>{"account:velmora-second", "refreshed"}));
    EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr);
}

TEST_F(StartupScreens, EveryFailedAccountSwitchShowsAnErrorAndKeepsTheAccount) {
    showStartup();
    // The account that must still be there at the end. It differs from the name in second, so an
    // unwanted switch would show.
    User().setVpnUsername("velmora-demo");
    int changes = 0;
    auto observer = platform::NotificationCenter::defaultCenter().addObserver(
        vpnAccountDidChangeNotification, [&](const auto&) { ++changes; });
    const VPNAccount second("velmora-second", "active", "monthly", "card", "", "", "h2");
    // The errors go straight into completeAccountSwitch(), so each kind is tried without having to
    // provoke it from the server.
    for (const LoginError& error :
         {LoginError::apiError("Server said no"), LoginError::unableToFetchPassword("no key"),
          LoginError::unableToDecryptPassword(""), LoginError::notMigrated({}),
          LoginError::invalidCredentials()}) {
        SCOPED_TRACE(error.code());
        presenter->presented.clear();
        initial->completeAccountSwitch(error, second);
        ASSERT_EQ(presenter->presented.size(), 1u);
        EXPECT_EQ(presenter->last().alert.alertStyle, AlertStyle::Critical);
        EXPECT_FALSE(presenter->last().alert.informativeText.empty());
        // An error's own message is shown word for word. One without a message still needs some
        // text, which the check above asks for.
        if (!error.message().empty()) {
            EXPECT_EQ(presenter->last().alert.informativeText, error.message());
        }
    }
    settle();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(User().vpnUsername(), "velmora-demo");
}

TEST_F(StartupScreens, TheWebLinksOpenTheirPages) {
    showStartup();
    login().findChild<QPushButton*>("forgotPasswordButton")->click();
    login().findChild<QPushButton*>("signUpButton")->click();
    login().findChild<QPushButton*>("supportButton")->click();
    ASSERT_EQ(workspace->openedURLs.size(), 3u);
    // The question mark is part of what is searched for, so the path has to end there and a query
    // has to begin.
    EXPECT_NE(workspace->openedURLs[0].find("/applinks/forgotpassword?"), std::string::npos);
    EXPECT_NE(workspace->openedURLs[1].find("/applinks/order?"), std::string::npos);
    EXPECT_NE(workspace->openedURLs[2].find("/applinks/support-center?"), std::string::npos);
    EXPECT_FALSE(login().requestInProcess.get());
}

TEST_F(StartupScreens, StatusChangesSelectTabsOrAlertAndTheUpdateScreenHoldsThem) {
    using Kind = InitialModel::Status::Kind;
    // A forced update stored: the update screen first, whatever the sign-in state.
    AppPreferences().setUpdateAvailable({"9.0.0", "9.0.0", "https://www.velmora.test/notes"});
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    initial = new InitialViewController;
    auto update = std::make_unique<RecordingUpdateScreen>();
    // The widget to show and the object that receives the values are passed separately, and both
    // before the window is shown, which is why showStartup() is not used here.
    initial->setUpdateScreen(new QLabel(QStringLiteral("update screen")), update.get());
    layout->addWidget(initial);
    window->show();
    settle();
    EXPECT_EQ(initial->selectedTab(), InitialViewController::UpdateTab);
    EXPECT_EQ(update->forceUpdate, true);
    EXPECT_EQ(update->version, "9.0.0");
    EXPECT_EQ(update->releaseNote, "https://www.velmora.test/notes");

    // While the update screen shows, a status only ends an attached sheet.
    Alert().showMessage("Checking", "…"); // the status menu's update-check sheet
    // This status selects the main tab in the table below, but here the update screen keeps its
    // place and the sheet opened above is ended with the stop response.
    initial->initialModelStatusChanged({Kind::LoggedIn});
    EXPECT_EQ(initial->selectedTab(), InitialViewController::UpdateTab);
    EXPECT_EQ(presenter->last().response, AlertResponse::stop);

    // Postponing goes back to the start-up status.
    AppPreferences().setUpdateAvailable({"2.5.0", "2.0.0", ""});
    platform::NotificationCenter::defaultCenter().post(
        UpdateScreen::remindMeLaterClickedNotification);
    // Nobody has signed in during this test, so the start-up status leads to the sign-in tab.
    ASSERT_TRUE(pump([&] { return initial->selectedTab() == InitialViewController::LoginTab; }));

    struct Case {
        Kind kind;
        int tab;
        const char* alertTitle;
    };
    // The cases run in this order on one screen. LoggedOut leaves the sign-in tab selected, and
    // the three alert cases expect it to stay. UpdateAvailable comes last because the update
    // screen, once shown, holds off a later status, as checked above.
    for (const Case& c :
         {Case{Kind::LoggedIn, InitialViewController::MainTab, nullptr},
          Case{Kind::LoggedOut, InitialViewController::LoginTab, nullptr},
          Case{Kind::AppUptoDate, InitialViewController::LoginTab, "update.upto-date.alert.title"},
          Case{Kind::ForceUpdateAvailableAndConnected, InitialViewController::LoginTab,
               "update.available.alert.title"},
          Case{Kind::UpdateCheckFailed, InitialViewController::LoginTab,
               "update.check.failed.alert.title"},
          Case{Kind::UpdateAvailable, InitialViewController::UpdateTab, nullptr}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        presenter->presented.clear();
        initial->initialModelStatusChanged({c.kind, "3.0.0", "https://www.velmora.test/n3"});
        EXPECT_EQ(initial->selectedTab(), c.tab);
        if (c.alertTitle) {
            ASSERT_EQ(presenter->presented.size(), 1u);
            EXPECT_EQ(presenter->last().alert.messageText,
                      Localization::localizedString(c.alertTitle));
        } else {
            EXPECT_TRUE(presenter->presented.empty());
        }
    }
    // The optional update replaces the true left by the stored forced one, and the version is now
    // the 3.0.0 passed with the status.
    EXPECT_EQ(update->forceUpdate, false);
    EXPECT_EQ(update->version, "3.0.0");
}

TEST_F(StartupScreens, LeavingTheSwitcherUndoesTheHalfFinishedEmailSignIn) {
    showStartup();
    const auto demo = devservice::AccountServer::demoEmailSignIn();
    // The first three ways are the user leaving; the last is a switch that fails. All four must
    // end in the same signed-out state, and the error text is the one difference between them.
    enum class Way { cancelButton, escapeKey, windowClose, passwordFetchFails };
    for (const Way way :
         {Way::cancelButton, Way::escapeKey, Way::windowClose, Way::passwordFetchFails}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Set anew in each round, because the failing way empties the key and a round placed after
        // it would otherwise inherit that.
        accounts().setPasswordKey(accounttest::makePrivateKeyBase64());
        typeAndSignIn(demo.username, demo.password);
        SwitchAccountViewController* sheet = switcher();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(User().uuid().has_value()); // stored by the partial sign-in
        switch (way) {
        case Way::cancelButton:
            sheet->findChild<QPushButton*>("cancelButton")->click();
            break;
        case Way::escapeKey:
            QTest::keyClick(sheet->window(), Qt::Key_Escape);
            break;
        case Way::windowClose:
            sheet->window()->close();
            break;
        case Way::passwordFetchFails:
            accounts().setPasswordKey(""); // account information now fails
            // A row has to be chosen first, since click() does nothing on a disabled button.
            sheet->tableView()->setCurrentRow(1);
            sheet->findChild<QPushButton*>("switchButton")->click();
            // The failure arrives through the event loop, so its message is waited for; the other
            // ways need just the settle() below.
            ASSERT_TRUE(pump([&] { return login().errorMessage.get().has_value(); }));
            break;
        }
        settle();
        EXPECT_EQ(login().errorMessage.get(),
                  way == Way::passwordFetchFails
                      ? std::optional(Localization::localizedString("login.failed"))
                      : std::nullopt);
        EXPECT_FALSE(User().loggedIn());
        EXPECT_FALSE(User().uuid().has_value());
        EXPECT_TRUE(PreservedPreferences().vpnAccounts().empty());
        EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr);
        EXPECT_EQ(initial->selectedTab(), InitialViewController::LoginTab);
        EXPECT_EQ(window->focusWidget(), login().findChild<QLineEdit*>("passwordTextField"));
    }
}

// The switcher from the keyboard: nothing is chosen when it opens, and the row the keyboard is on
// looks like the others. Return chooses that row without switching; with a row chosen, Switch is
// the default button and Return switches to that account.
TEST_F(StartupScreens, ReturnInTheSwitcherChoosesTheFocusedRowThenSwitches) {
    SwitchAccountViewController* sheet = emailSignInSwitcher();
    ASSERT_NE(sheet, nullptr);
    QListWidget* list = sheet->tableView();
    auto* switchButton = sheet->findChild<QPushButton*>("switchButton");
    // The row numbers 0 and 1 used below, also on the result of fills(), need two rows to exist.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(sheet->window()->focusWidget(), list) << "the keyboard starts in the list";
    // The list's current row, where the keyboard is, and its selection are separate things: row 0
    // is current while nothing is selected, and the button follows the selection.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(switchButton->isEnabled());
    // The middle of each row, where only its fill shows.
    auto fills = [&] {
        const QImage drawn = list->viewport()->grab().toImage();
        std::vector<QColor> colors;
        // The grabbed picture is measured in device pixels and visualItemRect() in logical ones,
        // hence the ratio: at a ratio of 2 the centre (100, 20) is read at (200, 40).
        for (int row = 0; row < list->count(); ++row)
            colors.push_back(drawn.pixelColor(list->visualItemRect(list->item(row)).center() *
                                              drawn.devicePixelRatio()));
        return colors;
    };
    const auto opened = fills();
    EXPECT_EQ(opened[0], opened[1]) << "the focused row is drawn like the others";
    Screens::saveScreenshot(*sheet->window(), "switcher-opened");

    // The key goes to the widget that has the focus, here the list, so this Return does not reach
    // the Switch button directly.
    QTest::keyClick(sheet->window()->focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(shown<SwitchAccountViewController>(), sheet) << "chosen, not switched";
    EXPECT_FALSE(User().loggedIn());
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->row(list->selectedItems().first()), 0);
    EXPECT_TRUE(switchButton->isEnabled());
    const auto chosen = fills();
    EXPECT_NE(chosen[0], chosen[1]) << "the chosen row is filled";
    // The other row still has the colour it had at opening, so the fill belongs to the chosen row
    // alone.
    EXPECT_EQ(chosen[1], opened[1]);
    Screens::saveScreenshot(*sheet->window(), "switcher-return-chose");

    // A click on the second account chooses it, where the user sees the row.
    const QPoint centre = list->visualItemRect(list->item(1)).center();
    // The mouse event has to go to the widget lying over the list at that point, as a real click
    // would. The child is therefore looked up in the viewport and the point mapped into its own
    // coordinates.
    QWidget* row = list->viewport()->childAt(centre);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton, {}, row->mapFrom(list->viewport(), centre));
    ASSERT_TRUE(switchButton->isEnabled());
    EXPECT_TRUE(switchButton->isDefault());
    EXPECT_FALSE(sheet->findChild<QPushButton*>("cancelButton")->isDefault());
    Screens::saveScreenshot(*sheet->window(), "switcher-row-chosen");
    QTest::keyClick(sheet->window()->focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(signedIn());
    EXPECT_EQ(User().vpnUsername(), "velmora-second");
    EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr);
}

TEST_F(StartupScreens, AnExpiredFirstAccountShowsTheAlertThenTheSwitcher) {
    showStartup();
    // Alerts go to the window the sign-in screen is on.
    presenter->windowList = {QtSheetHost::idOf(window.get())};
    const auto demo = devservice::AccountServer::demoEmailSignIn();
    // Replaces the server's demo reply, because the case needs an expired account at the head of
    // the list, with an active and a disabled one after it.
    auto reply = Json::parse(R"({"client_id": 4242, "uuid": "u-exp", "is_migrated": true,
        "method": "email", "token": "cloud", "vpn_usernames": [
        {"username": "velmora-demo", "status": "expired", "billing_cycle": "monthly",
         "payment_gateway": "card", "expiry_date": "2026-01-01", "expiry_reason": "",
         "hosting_id": "h"},
        {"username": "velmora-second", "status": "active", "billing_cycle": "monthly",
         "payment_gateway": "card", "expiry_date": "2027-01-01", "expiry_reason": "",
         "hosting_id": "h2"},
        {"username": "velmora-third", "status": "disabled", "billing_cycle": "yearly",
         "payment_gateway": "card", "expiry_date": "2027-01-01", "expiry_reason": "",
         "hosting_id": "h3"}]})");
    gateway().setBody("/user/login", reply);
    typeAndSignIn(demo.username, demo.password);
    ASSERT_TRUE(pump([&] { return !presenter->presented.empty(); }));
    EXPECT_EQ(presenter->last().alert.messageText,
              Localization::localizedString("user.expire.popup.title"));
    settle();
    EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr); // one sheet at a time

    presenter->press(AlertResponse::secondButton);
    SwitchAccountViewController* sheet = switcher();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(rowNames(*sheet),
              (std::vector<std::string>{"velmora-demo", "velmora-second", "velmora-third"}));
    // The expired and the disabled account's status lines are text of rows that can be chosen:
    // the screenshots' check judges them as text, in both themes. The line is "Account " and the
    // service's status word, in every language.
    Screens::keepEnglish({"Account Expired", "Account Disabled"});
    // Row 1 is the active account and is left out; rows 0 and 2 are the expired and the disabled
    // one of the reply.
    for (const auto& [row, status] : {std::pair{0, "Account Expired"}, {2, "Account Disabled"}}) {
        const QLabel* line = rowView(*sheet, row)->userStatus();
        EXPECT_TRUE(line->isVisible()) << status;
        EXPECT_EQ(line->text().toStdString(), status);
    }
    settle();
    Screens::saveScreenshot(*sheet->window(), "switcher-expired-disabled-light");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    settle();
    Screens::saveScreenshot(*sheet->window(), "switcher-expired-disabled-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);
    // Leaving the switcher here undoes the partial sign-in as well, so the uuid u-exp from the
    // reply must no longer be stored.
    QTest::keyClick(sheet->window(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(shown<SwitchAccountViewController>(), nullptr);
    EXPECT_FALSE(User().uuid().has_value());
}

TEST_F(StartupScreens, AnExpiredAccountSignsInAndSeesTheExpiredAlert) {
    showStartup();
    const auto demo = devservice::AccountServer::demoSignIn();
    // With one account in the list there is nothing to choose: sign-in completes although the
    // status is expired, and the alert is shown with no switcher step in the test.
    auto reply = Json::parse(R"({"client_id": 4242, "uuid": "u-exp", "is_migrated": true,
        "method": "username", "token": "cloud", "vpn_usernames": [{"username": "velmora-demo",
        "status": "expired", "billing_cycle": "monthly", "payment_gateway": "card",
        "expiry_date": "2026-01-01", "expiry_reason": "Payment failed", "hosting_id": "h"}]})");
    gateway().setBody("/user/login", reply);
    typeAndSignIn(demo.username, demo.password);
    ASSERT_TRUE(signedIn());
    ASSERT_TRUE(pump([&] { return !presenter->presented.empty(); }));
    EXPECT_EQ(presenter->presented.front().alert.messageText,
              Localization::localizedString("user.expire.popup.title"));
}
