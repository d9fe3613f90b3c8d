/*
 * Drives the alert builders against a recording presenter and a recording workspace, so that what
 * would be shown, answered and opened can be read back as data. A test shows an alert, reads the
 * presenter's last entry and, where the answer matters, presses a button or dismisses the sheet,
 * which runs the alert's handler. Addresses opened by an answer end up in the workspace's list.
 * The presenter, the sheet host and the workspace are reached through static installs, so the
 * fixture has to take them down after each test.
 */
#include "app/core/Alert.h"
#include "app/core/Localization.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/core/RecordingWorkspace.h"

#include <gtest/gtest.h>

namespace {

class AlertTest : public ::testing::Test {
protected:
    // Alerts in these tests are built without being handed a presenter or a workspace, so both
    // recorders must be installed before the first one is shown.
    void SetUp() override {
        presenter = RecordingAlertPresenter::installForTesting();
        workspace = std::make_shared<RecordingWorkspace>();
        Workspace::install(workspace);
    }
    // Clears the sheet host too, so that no window, sheet or recorder of one test is still
    // installed when the next begins.
    void TearDown() override {
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        Workspace::install(nullptr);
    }

    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<RecordingWorkspace> workspace;
};

// Expected texts go through the lookup instead of being spelled out, so rewording a text does not
// break the tests. A key without a text could then match itself, which is why the generic
// builders' test compares one key with its text separately.
std::string t(const char* key) {
    return Localization::localizedString(key);
}

TEST_F(AlertTest, GenericBuildersSetTextsStylesAndButtons) {
    // Declared before the rows because one builder captures it by reference and runs only in the
    // loop.
    auto accessory = std::make_shared<AlertAccessory>();
    struct Row {
        std::function<void(Alert&)> build;
        std::string title, message;
        AlertStyle style;
        std::vector<std::string> buttons;
        bool hasAccessory = false;
    };
    // The buttons column holds the buttons a builder added, not those the user sees. The critical
    // and data store rows therefore expect an empty list, although an OK button is still displayed
    // for such an alert.
    const Row rows[] = {
        {[](Alert& a) { a.showCritical("Title", "Message"); },
         "Title",
         "Message",
         AlertStyle::Critical,
         {}},
        {[](Alert& a) { a.showMessage("Title", "Message"); },
         "Title",
         "Message",
         AlertStyle::Informational,
         {"OK"}},
        {[&](Alert& a) { a.showMessage("Update", accessory); },
         "Update",
         "",
         AlertStyle::Informational,
         {"OK"},
         true},
        {[](Alert& a) { a.showCharacterLimitExceeded(); },
         t("Warning"),
         t("character.limit.exceeded.messsage"),
         AlertStyle::Informational,
         {"OK"}},
        {[](Alert& a) { a.showDataStoreUpgraded(); },
         t("data.store.version.upgraded.alert.title"),
         t("data.store.version.upgraded.alert.message"),
         AlertStyle::Informational,
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        Alert alert;
        row.build(alert);
        const auto& shown = presenter->last();
        EXPECT_EQ(shown.alert.messageText, row.title);
        EXPECT_EQ(shown.alert.informativeText, row.message);
        EXPECT_EQ(shown.alert.alertStyle, row.style);
        EXPECT_EQ(shown.alert.buttons, row.buttons);
        EXPECT_EQ(shown.alert.accessoryView != nullptr, row.hasAccessory);
        EXPECT_EQ(shown.window, WindowId{1}); // the first window
        EXPECT_FALSE(shown.completion);       // no handler
        // Ends this row's alert before the next row shows its own on the same window.
        presenter->press(AlertResponse::firstButton);
    }
    // The texts are written for the product, not left as keys.
    EXPECT_NE(t("character.limit.exceeded.messsage"), "character.limit.exceeded.messsage");
}

// The default button appears only in shownButtons(); the list of added buttons stays empty.
// Pressing it must work without a handler.
TEST_F(AlertTest, AnAlertWithoutButtonsShowsTheDefaultButtonAlone) {
    Alert().showCritical("Title", "Message");
    EXPECT_EQ(presenter->last().alert.shownButtons(), std::vector<std::string>{"OK"});
    presenter->press(AlertResponse::firstButton); // answers, and nothing follows
    EXPECT_TRUE(workspace->openedURLs.empty());
}

// A builder of the catalogue's kind: three buttons and a handler that records the answer.
class ThreeButtonAlert : public Alert {
public:
    // The alert object is gone when this returns, but the handler runs later, at the press or the
    // dismissal. It therefore captures only the answers, which the caller must keep alive until
    // then.
    static void show(std::vector<int>& answers, std::optional<WindowId> window = {}) {
        ThreeButtonAlert alert;
        alert.nsAlert.messageText = localized("user.expire.popup.title");
        alert.nsAlert.addButtonWithTitle(localized("user.expire.popup.button.one"));
        alert.nsAlert.addButtonWithTitle(localized("user.expire.popup.button.two"));
        alert.nsAlert.addButtonWithTitle(localized("user.expire.popup.button.three"));
        alert.present([&answers](int response) { answers.push_back(response); }, window);
    }
};

TEST_F(AlertTest, ButtonsAnswerInTheOrderAddedOnTheirWindow) {
    presenter->windowList = {WindowId{1}, WindowId{2}};
    std::vector<int> answers;
    for (int response :
         {AlertResponse::firstButton, AlertResponse::secondButton, AlertResponse::thirdButton}) {
        // Names no window and nobody is asking, so these three alerts go to the first window in
        // the list.
        ThreeButtonAlert::show(answers);
        presenter->press(response);
    }
    ThreeButtonAlert::show(answers, WindowId{2}); // a window the caller names
    EXPECT_EQ(presenter->last().window, WindowId{2});
    presenter->press(AlertResponse::secondButton);
    // The loop gives 1000, 1001 and 1002, one for each button in the order added; the last 1001 is
    // the second button of the alert on window 2. Numbering starts again with each alert.
    EXPECT_EQ(answers, (std::vector<int>{1000, 1001, 1002, 1001}));
    EXPECT_EQ(presenter->last().alert.buttons,
              (std::vector<std::string>{t("user.expire.popup.button.one"),
                                        t("user.expire.popup.button.two"),
                                        t("user.expire.popup.button.three")}));
}

// An alert opens over the window that asked for it: the one whose control the user used, or the
// one whose alert the user answered. Nobody asking, or a window gone from the list, means the
// first window.
TEST_F(AlertTest, AnAlertOpensOverTheWindowThatAsked) {
    const WindowId main{1}, settings{7};
    presenter->windowList = {main, settings};
    {
        // Holds the asking window for the length of this block only; leaving the block puts back
        // what was there before.
        const SheetHost::AskingWindow asking(settings);
        Alert().showMessage("Title", "Message");
        EXPECT_EQ(presenter->last().window, settings);
        {
            // Covers the outer asking window while it lives. As 9 is not in the list, the alert
            // falls back to the first window, not to the outer asking window, 7.
            const SheetHost::AskingWindow gone(WindowId{9}); // not one of the windows
            Alert().showMessage("Title", "Message");
            EXPECT_EQ(presenter->last().window, main);
        }
        std::vector<int> answers;
        // The settings window is asking again here, so landing on the main one shows that a window
        // named by the builder wins over the asking one.
        ThreeButtonAlert::show(answers, main); // the builder names its window
        EXPECT_EQ(presenter->last().window, main);
        presenter->press(AlertResponse::secondButton);
    }
    Alert().showMessage("Title", "Message");
    EXPECT_EQ(presenter->last().window, main);
    EXPECT_EQ(SheetHost::askingWindow(), std::nullopt);

    // What an answer starts opens over the answered alert's window.
    struct Chained : Alert {
        // The handler shows its alert without naming a window. It can only land on the settings
        // window if the answered alert's window counts as the asking one while the handler runs.
        void show(WindowId window) {
            nsAlert.addButtonWithTitle("Open");
            present([](int) { Alert().showMessage("Next", "Message"); }, window);
        }
    };
    Chained().show(settings);
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(presenter->last().alert.messageText, "Next");
    EXPECT_EQ(presenter->last().window, settings);
    // The asking window lasts no longer than the handler; otherwise later unrelated alerts would
    // open over the settings window.
    EXPECT_EQ(SheetHost::askingWindow(), std::nullopt);
}

TEST_F(AlertTest, NothingIsShownWithoutAWindow) {
    presenter->windowList.clear();
    Alert().showMessage("Title", "Message");
    EXPECT_TRUE(presenter->presented.empty());
}

TEST_F(AlertTest, ShowErrorOpensAValidRecoveryAddressUnchanged) {
    ErrorPresentation error;
    error.localizedDescription = "Your session ended";
    error.localizedRecoverySuggestion = "Sign in on the web site to continue.";
    error.localizedRecoveryOptions = {"Open Web Site", "Cancel"};
    // One address for two buttons: the first button opens it, and the second has no address and
    // opens nothing.
    error.recoveryAttempter = std::vector<std::string>{"https://www.velmora.com/applinks/home?x=1"};

    Alert().showError(error);
    const auto& shown = presenter->last();
    EXPECT_EQ(shown.alert.messageText, "Your session ended");
    EXPECT_EQ(shown.alert.informativeText, "Sign in on the web site to continue.");
    EXPECT_EQ(shown.alert.buttons, (std::vector<std::string>{"Open Web Site", "Cancel"}));
    EXPECT_EQ(shown.alert.alertStyle, AlertStyle::Warning);
    presenter->press(AlertResponse::secondButton);
    EXPECT_TRUE(workspace->openedURLs.empty());

    // The first alert has been answered, so the other button needs a new one. Cancel was tried
    // first, while the list of opened addresses was still empty.
    Alert().showError(error);
    presenter->press(AlertResponse::firstButton);
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://www.velmora.com/applinks/home?x=1"});
}

TEST_F(AlertTest, ShowErrorWithoutAUsableRecoveryAddressOpensNothing) {
    const std::any entries[] = {
        std::any(),
        std::vector<std::string>{"not a link"},
        std::vector<std::string>{},
        std::string("https://www.velmora.com/"),        // not a list
        std::vector<std::string>{"file:///etc/passwd"}, // valid, but the workspace refuses it
    };
    // No recovery options are set, so the only button is the default one. Pressing it must cope
    // with an entry of the wrong type as well as with an empty list.
    for (const auto& entry : entries) {
        ErrorPresentation error;
        error.localizedDescription = "Failed";
        error.recoveryAttempter = entry;
        Alert().showError(error);
        presenter->press(AlertResponse::firstButton);
    }
    EXPECT_TRUE(workspace->openedURLs.empty());

    // The headline is put together from the error's domain and code, here "Network" and -1000.
    Alert().showError(platform::Error("Network", -1000, ""));
    EXPECT_EQ(presenter->last().alert.messageText,
              "The operation couldn’t be completed. (Network error -1000.)");
    EXPECT_EQ(presenter->last().alert.shownButtons(), std::vector<std::string>{"OK"});
}

TEST_F(AlertTest, DismissAttachedSheetEndsOnlyAnAlertOnTheFirstWindow) {
    Alert::dismissAttachedSheet(); // nothing attached: nothing happens

    std::vector<int> answers;
    ThreeButtonAlert::show(answers);
    Alert::dismissAttachedSheet();
    // Dismissal still runs the handler, with the stop code -1000 in place of a button's number, so
    // handlers must expect values below 1000.
    EXPECT_EQ(answers, std::vector<int>{AlertResponse::stop});
    EXPECT_EQ(presenter->last().response, -1000);

    std::vector<int> windowAnswers;
    // Attaches a plain sheet to the same first window, so only its kind can save it from the
    // dismissal.
    presenter->attachWindowSheet(WindowId{1}, [&](int r) { windowAnswers.push_back(r); });
    Alert::dismissAttachedSheet(); // a sheet that is not an alert stays
    EXPECT_TRUE(windowAnswers.empty());
    presenter->endSheet(WindowId{1}, 1);
    EXPECT_EQ(windowAnswers, std::vector<int>{1});

    presenter->windowList = {WindowId{1}, WindowId{2}};
    ThreeButtonAlert::show(answers, WindowId{2});
    Alert::dismissAttachedSheet(); // the alert is on another window
    // Still the single answer from the first dismissal: only the first window is looked at, so the
    // alert on window 2 stays up unanswered.
    EXPECT_EQ(answers.size(), 1u);
}

} // namespace
