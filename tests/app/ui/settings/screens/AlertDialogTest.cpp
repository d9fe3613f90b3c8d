/*
 * Opens real alert dialogs on a small Qt window and checks which answer each way of ending them
 * gives, where the keyboard starts, and how titles, fields and long links are laid out. A test
 * presents an Alert, fetches the resulting dialog from the presenter's lastDialog(), acts on it
 * with mouse, keys or a dismissal, and reads the response numbers its handler collected.
 * Presenting does not block, so the test goes on while the dialog is open. An answer arrives at
 * once, but the presenter lets go of the dialog a little later, which is why tests wait for
 * lastDialog() to become null before they show another in a loop.
 */
#include "app/ui/settings/screens/AlertDialog.h"
#include "app/core/Alert.h"
#include "app/core/Localization.h"
#include "app/core/TextFieldAccessory.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/WidgetAccessory.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/screens/AddressView.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "tests/support/ScreenTest.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <optional>

namespace {

// Gives each test one registered window and the installed host and presenter. Alerts shown in a
// test attach to that window as their parent.
class AlertDialogTest : public testsupport::ScreenTest {
protected:
    // The order matters: the presenter is built on the host, and the window has to be known to the
    // host before an alert can be attached to it. The width of 360 is the limit that the button
    // test measures the dialog against.
    void SetUp() override {
        ScreenTest::SetUp();
        host = QtSheetHost::installForApplication();
        presenter = AlertDialogPresenter::installForApplication(host);
        window = std::make_unique<QWidget>();
        window->resize(360, 570);
        host->addWindow(window.get());
        window->show();
    }
    // The window goes first, while host and presenter are still installed, and takes along any
    // dialog that is still its child. The two null installs then clear the application-wide hooks
    // so that the next test starts without this one's objects.
    void TearDown() override {
        window.reset();
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
    }

    // An alert of the catalogue's shape: a title, a message and two buttons with a handler.
    void showQuestion(std::vector<int>& answers) {
        // A subclass fills in the alert and calls present() from inside. The object is a temporary
        // that is gone once show() returns, so the open dialog must not depend on it.
        struct Question : Alert {
            void show(std::vector<int>& answers) {
                nsAlert.messageText = localized("coc.alert.title");
                nsAlert.informativeText = localized("coc.alert.message");
                nsAlert.addButtonWithTitle(localized("coc.alert.button.one"));
                nsAlert.addButtonWithTitle(localized("coc.alert.button.two"));
                // The vector is held by reference and written when the user answers, after this
                // call has returned. The caller's vector must therefore outlive the dialog.
                present([&answers](int response) { answers.push_back(response); });
            }
        };
        Question().show(answers);
    }

    std::shared_ptr<QtSheetHost> host;
    std::shared_ptr<AlertDialogPresenter> presenter;
    std::unique_ptr<QWidget> window;
};

// Buttons answer by the order they were added: the first gives 1000, the second 1001. On screen
// they run the other way, from right to left, so index 0 has the larger x.
TEST_F(AlertDialogTest, ButtonsAnswerInOrderAndTheSheetIsAttachedMeanwhile) {
    std::vector<int> answers;
    showQuestion(answers);
    AlertDialog* dialog = presenter->lastDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), window.get());
    EXPECT_EQ(host->attachedSheet(QtSheetHost::idOf(window.get())), SheetHost::SheetKind::Panel);
    // The first button sits at the right edge and is the default.
    ASSERT_EQ(dialog->buttons().size(), 2u);
    EXPECT_TRUE(dialog->buttons()[0]->isDefault());
    EXPECT_GT(dialog->buttons()[0]->x(), dialog->buttons()[1]->x());
    // No wider than the 360-pixel window it belongs to, its buttons whole.
    EXPECT_LE(dialog->width(), window->width());
    for (const auto* button : dialog->buttons())
        EXPECT_GE(button->width(), button->minimumSizeHint().width());
    // The object name carries the response number, so the button is found without depending on its
    // translated title.
    QTest::mouseClick(dialog->findChild<QPushButton*>("alertButton1001"), Qt::LeftButton);
    EXPECT_EQ(answers, std::vector<int>{1001});
    // The handler has already run by now, but the dialog is released later through the event loop.
    // Only after that is the host expected to report no attached sheet.
    ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
    EXPECT_FALSE(host->attachedSheet(QtSheetHost::idOf(window.get())));

    // The same vector is used again, so the second answer is appended and the expected list
    // becomes 1001, 1000.
    showQuestion(answers);
    QTest::keyClick(presenter->lastDialog(), Qt::Key_Return); // the default button
    EXPECT_EQ(answers, (std::vector<int>{1001, 1000}));
}

// A dismissal from code still reaches the handler, with the stop value instead of a button's
// number, so a caller waiting for an answer is not left without one.
TEST_F(AlertDialogTest, DismissAttachedSheetAnswersMinus1000) {
    std::vector<int> answers;
    showQuestion(answers);
    // The handler runs inside this call: the answer is checked on the next line with no wait for
    // events.
    Alert::dismissAttachedSheet();
    EXPECT_EQ(answers, std::vector<int>{AlertResponse::stop});
    Alert::dismissAttachedSheet(); // nothing attached any more
    EXPECT_EQ(answers.size(), 1u);
}

// Escape and the window's close button end an alert with its way out: the only button, the
// second of several, or no button's answer where the builder says each one acts.
TEST_F(AlertDialogTest, EscapeAndTheCloseButtonAnswerTheAlertsWayOut) {
    // Sets the button list directly instead of adding titles one by one, so a row can also leave
    // it empty. An empty cancel value leaves the choice of the way out to the dialog.
    struct Choices : Alert {
        void show(std::vector<std::string> titles, std::optional<int> cancel,
                  std::vector<int>& answers) {
            nsAlert.messageText = "Title";
            nsAlert.buttons = std::move(titles);
            nsAlert.cancelResponse = cancel;
            present([&answers](int response) { answers.push_back(response); });
        }
    };
    struct Row {
        std::vector<std::string> buttons;
        std::optional<int> cancel;
        int answer;
    };
    // With no cancel value, one button or none gives 1000 and two or more give the second, 1001:
    // "Renew", "Not Now", "Switch Account" answers as "Not Now", not as the last button. The final
    // row also has two buttons, but its explicit stop value wins over that rule.
    const Row rows[] = {
        {{}, std::nullopt, AlertResponse::firstButton}, // the default button alone
        {{"OK"}, std::nullopt, AlertResponse::firstButton},
        {{"Copy Link", "OK"}, std::nullopt, AlertResponse::secondButton},
        {{"Renew", "Not Now", "Switch Account"}, std::nullopt, AlertResponse::secondButton},
        {{"Reconnect Now", "Resume Internet"}, AlertResponse::stop, AlertResponse::stop},
    };
    // The five rows run first with Escape and then with the close button, and both ways must give
    // the same answers.
    for (const bool closeButton : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(::testing::PrintToString(row.buttons) + (closeButton ? " close" : ""));
            std::vector<int> answers;
            Choices().show(row.buttons, row.cancel, answers);
            AlertDialog* dialog = presenter->lastDialog();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
            if (closeButton)
                dialog->close(); // as the window manager's close button does
            else
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Escape);
            // Comparing the whole vector also catches a handler that runs twice for one closing,
            // not just a wrong number.
            EXPECT_EQ(answers, std::vector<int>{row.answer});
            // Without this wait the next pass could present its alert while the old dialog is
            // still the presenter's.
            ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
        }
    }
}

// In an alert Return and Enter stay with its default button, wherever the keyboard is in it: on
// the default button itself or in a field of its accessory.
TEST_F(AlertDialogTest, ReturnAndEnterAnswerWithTheDefaultButton) {
    // Takes an optional accessory: with a null widget the alert has just its title and buttons,
    // and the keyboard starts on the default button.
    struct Question : Alert {
        void show(QWidget* accessory, std::vector<int>& answers) {
            nsAlert.messageText = localized("coc.alert.title");
            if (accessory)
                nsAlert.accessoryView = std::make_shared<WidgetAccessory>(accessory);
            nsAlert.addButtonWithTitle(localized("coc.alert.button.one"));
            nsAlert.addButtonWithTitle(localized("coc.alert.button.two"));
            present([&answers](int response) { answers.push_back(response); });
        }
    };
    for (const bool inField : {false, true}) {
        // Qt reports the main Return key and the keypad's Enter as different codes, so a dialog
        // that handles just one of them would fail half of these passes.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(std::string(inField ? "field" : "default button") +
                         (key == Qt::Key_Enter ? " Enter" : " Return"));
            std::vector<int> answers;
            auto* field = inField ? new QLineEdit : nullptr;
            Question().show(field, answers);
            AlertDialog* dialog = presenter->lastDialog();
            ASSERT_NE(dialog, nullptr);
            // A widget has focus in Qt's sense only inside the active window, so the dialog is
            // activated before the test waits for hasFocus().
            QApplication::setActiveWindow(dialog);
            ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow(); }));
            if (field)
                field->setFocus(Qt::TabFocusReason);
            // With no field this is whatever the dialog itself chose to focus. The test does not
            // set it, so the starting state is the one a user gets.
            QWidget* focused = field ? static_cast<QWidget*>(field) : dialog->focusWidget();
            ASSERT_TRUE(waitUntil([&] { return focused->hasFocus(); }));
            QTest::keyClick(focused, key);
            EXPECT_EQ(answers, std::vector<int>{AlertResponse::firstButton});
            ASSERT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
        }
    }
}

TEST_F(AlertDialogTest, AccessoryViewShowsBelowTheTitleWithoutAMessage) {
    auto* field = new QLineEdit;
    field->setObjectName(QStringLiteral("commentLineEdit"));
    Alert().showMessage(Localization::localizedString("request.location.alert.title"),
                        std::make_shared<WidgetAccessory>(field));
    AlertDialog* dialog = presenter->lastDialog();
    ASSERT_NE(dialog, nullptr);
    // Compares pointers: the dialog must embed the very widget it was given, since the caller
    // reads the input from that widget.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("commentLineEdit"), field);
    // With no message the label is not created at all, instead of being left empty and taking up
    // space above the field.
    EXPECT_EQ(dialog->findChild<QLabel*>("alertMessageLabel"), nullptr);
    Alert::dismissAttachedSheet();
}

TEST_F(AlertDialogTest, AnAlertThatAsksForTextOpensWithTheKeyboardInItsField) {
    Alert().showMessage(Localization::localizedString("request.location.alert.title"),
                        std::make_shared<TextFieldAccessory>("Which city?", 300, 60));
    AlertDialog* dialog = presenter->lastDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("alertTextEdit"));
    ASSERT_NE(field, nullptr);
    // focusWidget() names the child that gets the keyboard once the dialog is active, so this
    // check does not need the window to be active.
    EXPECT_EQ(dialog->focusWidget(), field);
    Alert::dismissAttachedSheet();

    // Without a field, the default button has it.
    std::vector<int> answers;
    showQuestion(answers);
    EXPECT_EQ(presenter->lastDialog()->focusWidget(),
              presenter->lastDialog()->findChild<QPushButton*>(QStringLiteral("alertButton1000")));
    Alert::dismissAttachedSheet();
}

// Saves pictures for people to look at; apart from the dialog existing and becoming visible,
// nothing about their content is checked.
TEST_F(AlertDialogTest, Screenshots) {
    struct Shot {
        AppPreferences::AppearanceOption appearance;
        const char* name;
    };
    for (const auto& shot : {Shot{AppPreferences::AppearanceOption::Light, "alert-light"},
                             Shot{AppPreferences::AppearanceOption::Dark, "alert-dark"}}) {
        // Set before the alert is shown, so that the dialog is built in the appearance it is
        // photographed in.
        setAppearance(shot.appearance);
        std::vector<int> answers;
        showQuestion(answers);
        AlertDialog* dialog = presenter->lastDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        saveScreenshot(*dialog, shot.name);
        Alert::dismissAttachedSheet();
    }
    // Nothing resets the appearance after the loop, whose last pass was Dark, so this picture is a
    // dark one as well.
    Alert().showCritical(Localization::localizedString("killswitch.failed.title"),
                         Localization::localizedString("killswitch.failed.on.message"));
    saveScreenshot(*presenter->lastDialog(), "alert-critical");
    Alert::dismissAttachedSheet();
}

// A link has no spaces to wrap at: the alert shows its scheme, host and path whole (its query
// may carry a credential), and selecting it gives it as it is.
TEST_F(AlertDialogTest, AnAddressTheDesktopCannotOpenShowsWhole) {
    const std::string page =
        "https://www.velmora.test/applinks/get-port-forwarding-addon/dedicated-ip-details";
    // The full link is the page plus a query holding a user name and a token. The view must show
    // just the part before the question mark.
    const std::string address =
        page + "?addon=dedicated-ip&utm_source=app&sUsername=alice&uuid=3f2b9c4e-1d7a-4e58-9b1f"
               "&token=6a2c8d0e7f31";
    PromptAlert().showLinkNotOpened(address, {});
    AlertDialog* dialog = presenter->lastDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
    auto* view = dialog->findChild<AddressView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->toPlainText().toStdString(), page);
    EXPECT_TRUE(view->isReadOnly());
    // More than two line heights proves that the text broke into several lines even though it has
    // no spaces. The next two checks make sure that the wrapped text fits the view in both
    // directions, so no part needs scrolling to be seen.
    EXPECT_GT(view->heightForWidth(view->width()), 2 * view->fontMetrics().height()); // wrapped
    EXPECT_LE(view->document()->size().height(), view->viewport()->height());
    EXPECT_LE(view->document()->idealWidth(), view->viewport()->width());
    saveScreenshot(*dialog, "alert-link-not-opened");
    view->selectAll();
    // Line breaks must come from the layout alone. Had they been put into the text, the selection
    // would contain separators and a copied link would no longer match.
    EXPECT_EQ(view->textCursor().selectedText().toStdString(), page);
    // Escape closes it from the address too, where the keyboard is after selecting it.
    view->setFocus();
    // The key goes to the text view, not to the dialog, so this passes only if the view lets
    // Escape through.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return presenter->lastDialog() == nullptr; }));
}

} // namespace

// An alert's texts often come from a server (an account error, a ticket confirmation): they
// show as they stand.
TEST_F(AlertDialogTest, TitleAndMessageShowAsPlainText) {
    const QString hostile = hostileMarkup();
    // The suffix makes the message differ from the title, so each text is looked for on its own
    // and one cannot stand in for the other.
    Alert().showMessage(hostile.toStdString(), (hostile + " (message)").toStdString());
    AlertDialog* dialog = presenter->lastDialog();
    ASSERT_NE(dialog, nullptr);
    expectShownAsPlainText(*dialog, hostile);
    expectShownAsPlainText(*dialog, hostile + " (message)");
    saveScreenshot(*dialog, "alert-markup");
}
