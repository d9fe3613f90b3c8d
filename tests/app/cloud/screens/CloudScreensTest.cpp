/*
 * Drives the cloud screens as real widgets: a test stores messages or sets a model's fields,
 * builds the screen, clicks its buttons, and checks the widgets, the reported events and what the
 * recording workspace or alert presenter received. Two queues have to be turned by hand: Qt's
 * events, through the Screens helpers, and the fixture's executor, through runUntilIdle, runUntil
 * or advance. Tests that install their own sheet host, alert presenter or desktop application
 * replace it again at their end, since those are shared by the whole process.
 */
#include "app/cloud/AppNotification.h"
#include "app/cloud/Timestamp.h"
#include "app/cloud/screens/CloudPageKit.h"
#include "app/cloud/screens/ConnectionRating.h"
#include "app/cloud/screens/ConnectionRatingSheetPresenter.h"
#include "app/cloud/screens/FAQViewController.h"
#include "app/cloud/screens/FaqWebView.h"
#include "app/cloud/screens/FeedbackAnimator.h"
#include "app/cloud/screens/LiveChatViewController.h"
#include "app/cloud/screens/MainViewController.h"
#include "app/cloud/screens/NotificationRow.h"
#include "app/cloud/screens/NotificationsController.h"
#include "app/cloud/screens/PlaceholderTextView.h"
#include "app/cloud/screens/SetupDevicesController.h"
#include "app/cloud/screens/SetupDevicesRow.h"
#include "app/cloud/screens/SupportTicketViewController.h"
#include "app/cloud/screens/SupportViewController.h"
#include "app/cloud/screens/TroubleshootViewController.h"
#include "app/cloud/screens/UpdateViewController.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Alert.h"
#include "app/core/ContentSize.h"
#include "app/core/Localization.h"
#include "app/core/screens/MoButton.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/TransformEffect.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/screens/AppMainViewController.h"
#include "app/ui/main/screens/DashboardViewController.h"
#include "app/ui/main/screens/MainWindowController.h"
#include "app/ui/main/screens/QtDesktopApplication.h"
#include "app/ui/main/screens/TabButton.h"
#include "app/ui/main/screens/TabsViewController.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/screens/AlertDialog.h"
#include "app/ui/settings/screens/AlertDialogPresenter.h"
#include "devservice/routes/AccountServer.h"
#include "tests/app/account/AccountTestSupport.h"
#include "tests/app/cloud/screens/CloudScreenTest.h"
#include "tests/app/connection/FakeZephControl.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <algorithm>
#include <map>

using namespace cloudscreens;
using namespace std::chrono_literals;

namespace {

// Finds a descendant by object name. A fatal assertion cannot be used in a function that returns a
// value, so a missing child is reported by its name and the caller gets null.
template <class T> T* child(QWidget& screen, const char* name) {
    auto* found = screen.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The empty text view's placeholder as the grab shows it: drawn in `expected` (the pixel that
// stands out most from the view's fill, its colour where a stem is solid) and reading on the fill
// by 4.5:1.
void expectPlaceholderDrawnIn(PlaceholderTextView& view, const QColor& expected) {
    // Text in the view would hide the placeholder, and the measurement below would then be of the
    // text.
    ASSERT_TRUE(view.toPlainText().isEmpty());
    view.clearFocus(); // no caret beside it
    Screens::processEventsFor(20ms);
    // RGB32 has no alpha to vary, so equal colours give equal keys in the map below.
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Counts how many pixels have each colour. The letters cover far less area than the
    // background, so the most frequent colour is taken as the fill.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor fill(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    // Starts at the fill, whose contrast with itself is 1, so a pixel of another colour can
    // replace it. Smoothed letter edges are blends of text and fill and stand out less than a
    // solid stem. If nothing was drawn, the result stays the fill and both checks below fail.
    QColor drawn = fill;
    for (const auto& [pixel, count] : counts)
        if (ThemeColors::contrastRatio(QColor(pixel), fill) >
            ThemeColors::contrastRatio(drawn, fill))
            drawn = QColor(pixel);
    EXPECT_EQ(drawn.name().toStdString(), expected.name().toStdString());
    EXPECT_GE(ThemeColors::contrastRatio(drawn, fill), 4.5)
        << drawn.name().toStdString() << " on " << fill.name().toStdString();
}

class CloudScreens : public CloudScreenTest {
protected:
    // Stores one message as if the service had sent it. The age counts back from now, so a larger
    // age sorts lower in the list. Type, version range and date are written over the caller's
    // fields, and the range 0 to 999 is wide enough for the version under test. An id used twice
    // fills the same row again.
    void storeMessage(const std::string& id, const std::string& type, std::chrono::hours age,
                      DocumentData fields) {
        fields["type"] = type;
        fields["app_version_from"] = std::string("0");
        fields["app_version_to"] = std::string("999");
        fields["created_at"] = Timestamp::fromDate(std::chrono::system_clock::now() - age);
        auto row = AppNotification::findOrInsert(id);
        row.fillFromDocument(cloudtest::document("nc_mac/" + id, std::move(fields)));
        coreData->saveContext();
    }
};

} // namespace

// Stores three messages out of order, aged 50, 2 and 100 hours, and closes the last. Two rows must
// remain, the one of 2 hours first, and the test then follows them through being seen, a larger
// font, a click and the clear button.
TEST_F(CloudScreens, NotificationListShowsOpenMessagesNewestFirstAndMarksThemSeen) {
    useAccount("alice");
    storeMessage("welcome", "persistant", 50h,
                 {{"title", std::string("Welcome to Velmora")},
                  {"message", std::string("Connect in one click from the dashboard.")},
                  {"icon", std::string("on_boarding")}});
    storeMessage("renew", "temporary", 2h,
                 {{"title", std::string("Your plan renews soon")},
                  {"message", std::string("Check your billing details before 3 June.")},
                  {"icon", std::string("billing")},
                  {"cta_primary_title", std::string("Review plan")},
                  {"cta_primary_action", std::string("open_url")},
                  {"cta_primary_value", std::string("https://www.velmora.com/billing")},
                  {"cta_secondary_title", std::string("Locations")},
                  {"cta_secondary_action", std::string("open_screen")},
                  {"cta_secondary_value", std::string("locations")}});
    storeMessage("old", "temporary", 100h, {{"title", std::string("Closed already")}});
    // The object is a handle on the stored row: setClosed followed by a save is what takes the
    // message out of the list before the page is built.
    auto old = AppNotification::fetch({.id = std::string("old")}).front();
    old.setClosed(true);
    coreData->saveContext();

    NotificationsController page{{}};
    Screens::keepEnglish({"Welcome to Velmora", "Connect in one click from the dashboard.",
                          "Your plan renews soon", "Check your billing details before 3 June.",
                          "Review plan", "Locations"}); // the messages are the service's
    showAndSave(page, "notifications");
    const auto rows = page.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->notification().id, "renew");
    EXPECT_EQ(rows[1]->notification().id, "welcome");
    // A temporary message can be closed from its row and a persistent one cannot. The welcome
    // message also has no call to action, so its primary button is hidden. isVisibleTo asks about
    // the button's own state within the row, whatever the state of the window around it.
    EXPECT_TRUE(child<QWidget>(*rows[0], "closeButton")->isVisibleTo(rows[0]));
    EXPECT_FALSE(child<QWidget>(*rows[1], "closeButton")->isVisibleTo(rows[1]));
    EXPECT_FALSE(child<QWidget>(*rows[1], "primaryButton")->isVisibleTo(rows[1]));
    // Both rows fit into the page, so each is reported once and both are stored as seen.
    EXPECT_EQ(events("app_view_notification").size(), 2u);
    EXPECT_EQ(AppNotification::count({.seen = true}), 2);

    // The desktop's font grows while the list shows: the rows' texts take it with the next
    // appearance, and the rows grow with them.
    const QFont font = QApplication::font();
    QFont larger = font;
    // A 10 point font becomes 14 points, enough for a row that kept its old height to cut its
    // text.
    larger.setPointSizeF(font.pointSizeF() * 1.4);
    QApplication::setFont(larger);
    setAppearance(AppPreferences::AppearanceOption::Dark);
    Screens::processEventsFor(std::chrono::milliseconds(50)); // the rows made again once seen
    Screens::saveScreenshot(page, "notifications-dark");
    for (NotificationRow* row : page.rows())
        EXPECT_EQ(row->height(), row->heightForWidth(row->width())) << *row->notification().id;
    // The font belongs to the whole application; left larger, it would change the layout in the
    // tests that run after this one.
    QApplication::setFont(font);
    setAppearance(AppPreferences::AppearanceOption::Light);

    // The rows shown now: marking the first ones seen made them again.
    ASSERT_EQ(page.rows().size(), 2u);
    // The click does two things: it opens the button's link and closes the message. That is why
    // one row is left once the executor has delivered the store's change.
    QTest::mouseClick(child<MoButton>(*page.rows()[0], "primaryButton"), Qt::LeftButton);
    EXPECT_EQ(workspace->openedURLs, std::vector<std::string>{"https://www.velmora.com/billing"});
    executor->runUntilIdle(); // the store tells the page of the change
    ASSERT_EQ(page.rows().size(), 1u);

    child<MoButton>(page, "clearAllButton")->click();
    ASSERT_EQ(page.rows().size(), 1u); // the persistent message stays
    EXPECT_EQ(events("app_clear_all_notifications").back().properties["pending_notifications"], 1);
}

// With nothing stored, the list and its clear button are hidden instead of standing there empty.
// The page has to be shown first, because isVisible is false for the children of a hidden page
// whatever their own state.
TEST_F(CloudScreens, AnEmptyNotificationListSaysSo) {
    useAccount("alice");
    NotificationsController page{{}};
    showAndSave(page, "notifications-empty");
    EXPECT_FALSE(child<QWidget>(page, "notificationList")->isVisible());
    EXPECT_FALSE(child<QWidget>(page, "clearAllButton")->isVisible());
}

// Messages refused as too large to take are told above the list, and an empty list then does not
// say that all is read; once messages are taken again, the note goes.
TEST_F(CloudScreens, MessagesTooLargeToTakeAreToldInPlaceOfAllCaughtUp) {
    useAccount("alice");
    // The flag is shared by the process, so it is put back in a destructor, which also runs when a
    // fatal assertion leaves the test early. Declared before the page, it is destroyed after it,
    // so the page is gone when the flag changes.
    struct Reset {
        ~Reset() { AppNotification::incomplete().set(false); }
    } reset;
    NotificationsController page{{}};
    // Set after the page was made, so the page has to follow the flag and not just read it once in
    // its constructor.
    AppNotification::incomplete().set(true);
    showAndSave(page, "notifications-incomplete");
    auto* note = child<QWidget>(page, "incompleteNote");
    // Finds the label by its text and tells whether it is shown. A label that does not exist also
    // gives false; the EXPECT_TRUE at the end of the test proves that there is one to find.
    const auto caughtUp = [&] {
        for (auto* label : page.findChildren<QLabel*>())
            if (label->text() == CloudPageKit::text("notifications.empty.title"))
                return label->isVisible();
        return false;
    };
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(caughtUp());

    // With the flag still set, one message arrives: the note and the row must show together, as
    // the note says that the list is not complete.
    storeMessage("renew", "temporary", 2h,
                 {{"title", std::string("Your plan renews soon")},
                  {"message", std::string("Check your billing details before 3 June.")}});
    Screens::keepEnglish({"Your plan renews soon", "Check your billing details before 3 June."});
    executor->runUntilIdle();
    showAndSave(page, "notifications-incomplete-list");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(page.rows().size(), 1u);

    // The note follows the flag at once, with no turn of the executor, while the list below needs
    // runUntilIdle before it hears of the closed message.
    AppNotification::incomplete().set(false);
    EXPECT_FALSE(note->isVisible());
    // Closes the one message there is. The list is empty again, this time with the flag off, so
    // the caught-up text may show.
    AppNotification::closeTemporaryNotifications();
    executor->runUntilIdle();
    EXPECT_TRUE(caughtUp());
}

// A messages collection of the size real use reaches shows: 12,000 ordinary messages, newest
// first, one row each, made a slice at a time as the list is scrolled to its end (the page
// opens without making a row for each), and a change to one message keeps the other rows.
TEST_F(CloudScreens, TwelveThousandMessagesShowASliceAtATime) {
    useAccount("alice");
    constexpr std::size_t count = 12000;
    constexpr std::size_t slice = NotificationsController::rowsPerSlice;
    std::string body;
    // The sentence has 59 characters with its trailing space. Nine copies make 531, still under
    // 560, so a tenth is added and the body ends at 590 characters.
    while (body.size() < 560)
        body += "Velmora now connects faster on networks that change often. ";
    const auto now = std::chrono::system_clock::now();
    // Used both to store message n and to check row n, so the two cannot drift apart.
    const auto title = [](std::size_t n) {
        return "Message " + std::to_string(n) + ": news about your VPN service";
    };
    // Message n is n minutes old, so m0 is the newest and the row at index n must show title(n).
    // Every third message, starting with m0, is persistent and the others are temporary.
    for (std::size_t n = 0; n < count; ++n) {
        const std::string id = std::to_string(n);
        DocumentData fields{{"title", title(n)},
                            {"message", body},
                            {"type", std::string(n % 3 ? "temporary" : "persistant")},
                            {"icon", std::string("gift")},
                            {"cta_primary_title", std::string("Learn more")},
                            {"cta_primary_action", std::string("open_url")},
                            {"cta_primary_value", "https://www.velmora.com/news/" + id},
                            {"app_version_from", std::string("0")},
                            {"app_version_to", std::string("999")},
                            {"created_at", Timestamp::fromDate(now - std::chrono::minutes(n))}};
        // Fills the rows directly instead of through storeMessage, which saves after each message;
        // here one save after the loop covers all 12,000.
        AppNotification::findOrInsert("m" + id).fillFromDocument(
            cloudtest::document("nc_mac/m" + id, std::move(fields)));
    }
    coreData->saveContext();

    NotificationsController page{{}};
    page.resize(900, 600);
    page.show();
    // Reads the titles from the labels, not from the notifications behind the rows, so the check
    // covers what a user would read.
    const auto titles = [&] {
        std::vector<std::string> shown;
        for (auto* row : page.rows())
            shown.push_back(child<QLabel>(*row, "titleLabel")->text().toStdString());
        return shown;
    };
    // Checks the rows made so far against the start of the expected order. It says nothing of how
    // many there are, which is why the number of rows is checked apart.
    const auto inOrder = [&] {
        const auto shown = titles();
        for (std::size_t n = 0; n < shown.size(); ++n)
            if (shown[n] != title(n))
                return false;
        return true;
    };
    // The two counts differ on purpose: listedCount covers every message in the list, rows() just
    // the widgets made for them, which is one slice at the start.
    EXPECT_EQ(page.listedCount(), count);
    EXPECT_EQ(page.rows().size(), slice);
    EXPECT_TRUE(inOrder());
    EXPECT_FALSE(child<QWidget>(page, "incompleteNote")->isVisible());
    QStringList service = {QStringLiteral("Learn more"), QString::fromStdString(body)};
    for (std::size_t n = 0; n < slice; ++n)
        service << QString::fromStdString(title(n));
    Screens::keepEnglish(service); // the messages are the service's
    showAndSave(page, "notifications-many");

    auto* scrollBar = child<QScrollArea>(page, "notificationList")->verticalScrollBar();
    // Waits for two, three and then four slices. New rows make the list longer and move its
    // maximum, so each try scrolls to the maximum as it stands then, after the executor has run
    // what was queued.
    for (std::size_t made = 2 * slice; made <= 4 * slice; made += slice)
        ASSERT_TRUE(Screens::waitUntil([&] {
            executor->runUntilIdle();
            scrollBar->setValue(scrollBar->maximum());
            return page.rows().size() >= made;
        })) << made;
    Screens::processEventsFor(200ms);
    EXPECT_TRUE(inOrder());
    // The last row made comes into view at the bottom of the list, and counts as seen.
    const std::string last = "m" + std::to_string(page.rows().size() - 1);
    // A scroll bar set to the value it already has sends no signal. Going to the top first makes
    // the jump to the end a real change that the page hears of.
    scrollBar->setValue(0);
    scrollBar->setValue(scrollBar->maximum());
    executor->runUntilIdle();
    EXPECT_TRUE(AppNotification::fetch({.id = last}).front().seen) << last;
    // The jump to the end may have asked for another slice. The page settles first, so that the
    // number taken next is steady enough to compare with after the last change.
    Screens::processEventsFor(200ms);
    executor->runUntilIdle();
    const auto made = page.rows().size();
    // Even after several scrolls to the end, the page holds fewer row widgets than messages.
    EXPECT_LT(made, count);

    // Narrower, the rows made are measured again: none overlaps the next or cuts its text.
    for (std::size_t n = slice; n < made; ++n)
        Screens::keepEnglish({QString::fromStdString(title(n))});
    // Going from 900 to 640 pixels makes the long bodies wrap onto more lines, so heights measured
    // at the old width would be too small.
    page.resize(640, 600);
    Screens::processEventsFor(50ms);
    Screens::saveScreenshot(page, "notifications-many-narrow");

    // The oldest message changes: the rows made stay, and their number with them.
    NotificationRow* first = page.rows().front();
    // The oldest message is the last in the list and has no row yet. Closing it lowers the listed
    // count by one and must leave the widgets alone.
    AppNotification::findOrInsert("m11999").setClosed(true);
    executor->runUntilIdle();
    EXPECT_EQ(page.listedCount(), count - 1);
    EXPECT_EQ(page.rows().size(), made);
    // Compares pointers: the first row must be the same widget, not a new one with the same
    // content.
    EXPECT_EQ(page.rows().front(), first);
}

// The Notifications tab opened again after a deep scroll starts from the top, the newest message
// in view, as it did the first time.
TEST_F(CloudScreens, TheNotificationsTabOpensAgainAtTheTop) {
    // Uses 80 messages, m0 being one hour old and m79 eighty hours, so the list is much longer
    // than the window and m0 belongs at the top.
    useAccount("alice");
    for (int i = 0; i < 80; ++i)
        storeMessage("m" + std::to_string(i), "temporary", std::chrono::hours(i + 1),
                     {{"title", "Message " + std::to_string(i)},
                      {"message", std::string("Something worth reading.")}});
    DesktopApplication::install(std::make_shared<QtDesktopApplication>());
    const auto host = QtSheetHost::installForApplication();
    {
        // Declared ahead of the window, because the main view controller is built on this
        // observable and the window holding it must be destroyed first.
        platform::Observable<std::int64_t> unseen{0};
        MainWindowController window;
        host->addWindow(&window);
        auto* main = new AppMainViewController(unseen, {});
        window.setContentViewController(main);
        auto* page = new NotificationsController({});
        main->dashboardController()->setPage(AppMainTab::Notifications, page);
        window.show();
        // The window takes the size of its content, 900 by 570; the scrolling below depends on
        // that size having settled.
        ASSERT_TRUE(Screens::waitUntil([&] { return window.size() == QSize(900, 570); }));
        // Clicks the real tab button and waits until the tab is selected and its transition has
        // ended, so that positions are not read while the pages are still moving.
        const auto open = [&](AppMainTab tab) {
            QTest::mouseClick(main->tabsController()->tabButton(tab), Qt::LeftButton);
            return Screens::waitUntil([&] {
                return main->dashboardController()->selectedTabViewItemIndex() == tabIndex(tab) &&
                       !main->dashboardController()->isTransitioning();
            });
        };
        ASSERT_TRUE(open(AppMainTab::Notifications));
        auto* scrollBar = child<QScrollArea>(*page, "notificationList")->verticalScrollBar();
        // Scrolling to the end brings more rows and with them a new maximum, so this repeats until
        // at least 50 rows exist and the bar stands at its end. From there a later value of 0 can
        // come just from the page going back to the top.
        ASSERT_TRUE(Screens::waitUntil([&] {
            scrollBar->setValue(scrollBar->maximum());
            return page->rows().size() >= 50 && scrollBar->value() == scrollBar->maximum();
        }));

        ASSERT_TRUE(open(AppMainTab::Dashboard));
        ASSERT_TRUE(open(AppMainTab::Notifications));
        Screens::processEventsFor(50ms);
        EXPECT_EQ(scrollBar->value(), 0);
        ASSERT_FALSE(page->rows().empty());
        NotificationRow* newest = page->rows().front();
        EXPECT_EQ(newest->notification().id, "m0");
        // Being first in the list is not enough: visibleRegion is empty for a row that is scrolled
        // or clipped out of view, so this proves that the newest message can be seen.
        EXPECT_FALSE(newest->visibleRegion().isEmpty());
        Screens::keepEnglish({"Something worth reading."});
        for (int i = 0; i < 10; ++i)
            Screens::keepEnglish({QStringLiteral("Message %1").arg(i)});
        Screens::saveScreenshot(window, "notifications-opened-again");
    }
    // The block above has already destroyed the window, so nothing made in it still uses the
    // application and sheet host that are replaced here. The recording presenter serves as sheet
    // host again.
    DesktopApplication::install(nullptr);
    SheetHost::install(presenter);
}

// Takes the sheet through its two states by setting the model directly: checking, where just the
// loading line shows, and then the advice for an active account. No request to the service is
// awaited.
TEST_F(CloudScreens, TroubleshootingSheetShowsTheAdviceAndItsButtons) {
    // The advice offers to turn the automatic protocol on, which makes sense only while it is off,
    // so the preference is set before the model is made.
    PreservedPreferences().setAutomaticProtocol(false);
    auto model = TroubleshootModel::create(
        {.networkingManager = networking, .makeZeph = {}, .showProtocolSettings = {}});
    // The address in the error is where the support button leads, as the check on the opened URLs
    // shows further down.
    AppError error;
    error.url = "https://help.velmora.com/articles/handshake";
    model->setError(error);
    TroubleshootViewController sheet(model);
    model->loading = true;
    showAndSave(sheet, "troubleshoot-checking", QSize(560, 420));
    EXPECT_TRUE(child<QLabel>(sheet, "loadingLabel")->isVisible());
    EXPECT_FALSE(child<MoButton>(sheet, "primaryButton")->isVisible());

    model->loading = false;
    model->show(TroubleshootModel::AccountState::active);
    showAndSave(sheet, "troubleshoot", QSize(560, 420));
    auto* primary = child<MoButton>(sheet, "primaryButton");
    auto* secondary = child<MoButton>(sheet, "secondaryButton");
    EXPECT_EQ(primary->text(), "Turn On Automatic");
    EXPECT_EQ(secondary->text(), "Contact Support");
    EXPECT_FALSE(child<MoButton>(sheet, "tertiaryButton")->isVisible());
    // Has to exist before the click, since it records the notifications sent while it listens. One
    // click must open the article and ask once for the sheet to be dismissed.
    storetest::Recorder dismissed(TroubleshootModel::dismissTroubleshootNotification);
    secondary->click();
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://help.velmora.com/articles/handshake"});
    EXPECT_EQ(dismissed.received.size(), 1u);
}

// Follows the form through a submit without a reason, a submit that fails and a cancel. What the
// user typed must survive the failure, and the sheet may end on the cancel alone.
TEST_F(CloudScreens, RatingFormListsTheReasonsAndKeepsTheCommentWhenSendingFails) {
    User().setUuid(std::nullopt); // no account to file for: the ticket fails
    // Collects each response the model ends the sheet with, so the test sees both whether it ended
    // and with what value.
    std::vector<int> ends;
    auto model =
        ConnectionRatingModel::create({.networking = networking,
                                       .connectionInfo = {},
                                       .endSheet = [&](int response) { ends.push_back(response); },
                                       .showSwitchServer = {}});
    ConnectionRating form(model);
    // The reasons are optional in the model. They must be there as soon as the form is built,
    // because the next line dereferences them and the radio buttons are named by their index.
    ASSERT_TRUE(model->reasons.get().has_value());
    const auto reasons = *model->reasons.get();
    auto* first = child<QRadioButton>(form, "reasonRadioButton0");
    EXPECT_EQ(first->text().toStdString(), reasons[0].title);
    // No reason is chosen yet, so this submit stops at the form's own check and shows an error.
    child<MoButton>(form, "submitButton")->click();
    EXPECT_EQ(child<QLabel>(form, "errorLabel")->text(), "Please choose at least one reason.");

    // Choosing a reason does two things at once: it takes the error away and gives the message box
    // that reason's own placeholder. The form has not been shown yet, hence isVisibleTo instead of
    // isVisible.
    first->click();
    EXPECT_FALSE(child<QLabel>(form, "errorLabel")->isVisibleTo(&form));
    EXPECT_EQ(form.messageBox()->placeholderText().toStdString(), reasons[0].placeholder);
    form.messageBox()->setText("Video calls kept freezing");
    child<MoButton>(form, "submitButton")->click();
    // The ticket is handled on the executor, while the form is updated through Qt. The wait turns
    // both until the model says that the request is over.
    ASSERT_TRUE(Screens::waitUntil([&] {
        executor->runUntilIdle();
        return !model->requestInProcess.get();
    }));
    // A failed request must not end the sheet: the list of responses is still empty and the text
    // is kept, so the user can send it again.
    EXPECT_TRUE(ends.empty());
    EXPECT_EQ(form.messageBox()->text(), "Video calls kept freezing");
    EXPECT_EQ(child<QLabel>(form, "errorLabel")->text().toStdString(),
              "We couldn't send your feedback. Check your connection and try again.");
    for (const auto& reason : reasons) // the reasons are the service's
        Screens::keepEnglish(
            {QString::fromStdString(reason.title), QString::fromStdString(reason.placeholder)});
    showAndSave(form, "connection-rating", QSize(460, 420));

    // Cancelling ends the sheet with response 0, and as the list holds this single entry, the
    // failed submit before it added none.
    child<MoButton>(form, "cancelButton")->click();
    EXPECT_EQ(ends, std::vector<int>{0});
}

// Twelve messages in a page 360 pixels high: some rows are in view and some are not, and just
// those that came into view may count as seen and be reported.
TEST_F(CloudScreens, AMessageCountsAsSeenWhenItsRowComesIntoView) {
    useAccount("alice");
    for (int i = 0; i < 12; ++i)
        storeMessage("m" + std::to_string(i), "temporary", std::chrono::hours(i + 1),
                     {{"title", "Message " + std::to_string(i)},
                      {"message", std::string("Something worth reading.")}});
    // Runs the executor before it asks, so a mark that is still queued is counted. The message
    // must exist, as front() is taken from the result unchecked.
    const auto seen = [this](const std::string& id) {
        executor->runUntilIdle();
        return AppNotification::fetch({.id = id}).front().seen;
    };
    NotificationsController page{{}};
    page.resize(900, 360);
    page.show();
    ASSERT_TRUE(Screens::waitUntil([&] { return seen("m0"); }));
    Screens::processEventsFor(100ms);
    // How many rows fit depends on the font, so the test asks for more than 0 and fewer than 12
    // instead of an exact number.
    const auto shownFirst = AppNotification::count({.seen = true});
    EXPECT_GT(shownFirst, 0);
    EXPECT_LT(shownFirst, 12);
    EXPECT_FALSE(seen("m11")); // the oldest is out of view, at the bottom
    // One event for each message seen: a row that was laid out or painted several times must not
    // be reported again.
    EXPECT_EQ(events("app_view_notification").size(), static_cast<std::size_t>(shownFirst));

    // A message that arrives, told together with the rows coming into view, is listed too (at
    // the top, so the end of the list moves down).
    storeMessage("late", "temporary", 0h, {{"title", std::string("Arrived late")}});
    auto* scrollBar = child<QScrollArea>(page, "notificationList")->verticalScrollBar();
    // The new message at the top pushes the end of the list further down, so the maximum is read
    // again on each try until the oldest message has been in view.
    ASSERT_TRUE(Screens::waitUntil([&] {
        scrollBar->setValue(scrollBar->maximum());
        return seen("m11");
    }));
    Screens::processEventsFor(100ms);
    // The two numbers must still agree after the scrolling, which would fail if a row that was
    // already seen were reported a second time.
    EXPECT_EQ(events("app_view_notification").size(),
              static_cast<std::size_t>(AppNotification::count({.seen = true})));
    // The 12 stored at the start and the late one make 13; with an age of 0 hours it comes before
    // m0.
    ASSERT_EQ(page.listedCount(), 13u);
    EXPECT_EQ(page.rows().front()->notification().id, "late");
}

// Opens the form as the program does, through its sheet presenter, and ends it in three ways while
// another sheet stands on the same window. Each way must report the connection, delete the form
// and leave the other sheet open.
TEST_F(CloudScreens, TheProgramsRatingFormReportsTheConnectionAndEndsOnlyItsOwnSheet) {
    auto facade = std::make_shared<FakeZephControl>();
    facade->info.connectedIp = "203.0.113.9";
    facade->info.connectionDns = "de-fra.velmora.test";
    facade->info.selectedProtocol = "IKEV";
    facade->info.dialedProtocol = "IKEV";
    // Starts from a copy of the current collaborators, so just the facade differs and the others
    // stay as the fixture set them.
    auto collaborators = SharedCollaborators::current();
    collaborators.facade = [facade] { return facade; };
    SharedCollaborators::install(collaborators);
    const auto sheets = QtSheetHost::installForApplication();
    QWidget window;
    window.resize(700, 520);
    window.show();
    sheets->addWindow(&window);

    // Cancel, Escape and the close button each end the form through its cancel path.
    enum class Way { cancelButton, escapeKey, windowClose };
    for (const Way way : {Way::cancelButton, Way::escapeKey, Way::windowClose}) {
        SCOPED_TRACE(static_cast<int>(way));
        bool ended = false;
        ASSERT_TRUE(ConnectionRatingSheetPresenter().show([&] { ended = true; }));
        auto* form = window.findChild<ConnectionRating*>();
        ASSERT_NE(form, nullptr);
        // A QPointer turns null when its widget is deleted, so the test can tell a deleted sheet
        // from one that is merely hidden.
        QPointer<QWidget> sheet = form->window();
        // Meanwhile an alert opened on the main window.
        auto* alert = new QDialog(&window);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        // The alert is attached after the form and is thus the newer sheet on the window. If the
        // form ended whatever sheet came last, the alert would vanish in its place.
        sheets->attachSheet(&window, alert, SheetHost::SheetKind::Panel);
        alert->show();

        // The events of the three rounds add up, so each round counts from what was there before
        // it: one more than before, not one in total.
        const auto before = events("app_feedback_session").size();
        switch (way) {
        case Way::cancelButton:
            child<MoButton>(*form, "cancelButton")->click();
            break;
        case Way::escapeKey:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        case Way::windowClose:
            sheet->close();
            break;
        }
        ASSERT_TRUE(Screens::waitUntil([&] { return !sheet->isVisible(); }));
        // Qt holds deleteLater back until control returns to a suitable event loop, which does not
        // happen inside a test body. Sending the deferred deletes by hand lets the next line check
        // that the sheet is gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(sheet.isNull());
        EXPECT_TRUE(ended);
        EXPECT_TRUE(alert->isVisible()); // the alert is not the form's to end
        const auto sent = events("app_feedback_session");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().properties["server_ip"], "203.0.113.9");
        EXPECT_EQ(sent.back().properties["server_dns"], "de-fra.velmora.test");
        EXPECT_EQ(sent.back().properties["selected_protocol_name"], "IKEV");
        EXPECT_EQ(sent.back().properties["dialed_protocol_name"], "IKEV");
        // A cancelled form still reports the session with its connection details, marked as not
        // submitted.
        EXPECT_EQ(sent.back().properties["submit"], false);
        // Closing deletes the alert, as its attribute asks, so the next round starts with a window
        // that carries no sheet.
        alert->close();
        Screens::processEventsFor(10ms);
    }
    // Drops the fake facade, which would otherwise stay installed for the tests that follow.
    SharedCollaborators::install(std::nullopt);
}

// Goes through the form's states with the recording presenter in place: empty, blank text, real
// text and text over the limit of 1,500 characters. The colours are checked in both appearances.
TEST_F(CloudScreens, SupportFormCutsAPasteAndEnablesSubmitForRealText) {
    auto model = SupportTicketModel::create(
        {.networkingManager = networking,
         .showTicketSubmitted = {},
         .showCharacterLimitExceeded = [] { Alert().showCharacterLimitExceeded(); },
         .notificationCenter = nullptr});
    SupportTicketViewController page(model);
    auto* submit = child<MoButton>(page, "submitButton");
    showAndSave(page, "support-ticket-empty");
    EXPECT_FALSE(submit->isEnabled());
    // The placeholder in grey 0.4 on the light card, in the theme's gray on the dark one.
    expectPlaceholderDrawnIn(*page.textViewMessage(), QColor(0x66, 0x66, 0x66));
    // Disabled, the send button is drawn unlike the enabled one, its title readable on it.
    setAppearance(AppPreferences::AppearanceOption::Dark);
    showAndSave(page, "support-ticket-empty-dark");
    expectPlaceholderDrawnIn(*page.textViewMessage(), ThemeColors::color(themeColorName::Gray));
    setAppearance(AppPreferences::AppearanceOption::Light);
    // Spaces, tabs and line breaks are not a message, so the button stays disabled although the
    // view is no longer empty.
    page.textViewMessage()->setPlainText(" \n\t ");
    EXPECT_FALSE(submit->isEnabled());
    page.textViewMessage()->setPlainText(
        "Since this morning the connection drops every few minutes on the office Wi-Fi. "
        "It works fine on my phone's hotspot.");
    EXPECT_TRUE(submit->isEnabled());
    showAndSave(page, "support-ticket");
    setAppearance(AppPreferences::AppearanceOption::Dark); // the send button keeps to the theme
    showAndSave(page, "support-ticket-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);

    // Twice the limit goes in and 1,500 characters stay, in the view and in the model alike. The
    // cut changes the text once more, yet the user must be told just once, hence the single alert.
    page.textViewMessage()->setPlainText(QString(3000, QLatin1Char('x')));
    Screens::processEventsFor(20ms);
    EXPECT_EQ(page.textViewMessage()->toPlainText().size(), 1500);
    EXPECT_EQ(model->message.size(), 1500u);
    EXPECT_EQ(presenter->presented.size(), 1u);
}

// Sends a ticket first and then pastes too much into the same form, with real dialogs. The limit
// must still hold after the form has emptied itself and again after its alert was answered.
TEST_F(CloudScreens, PastingOverTheLimitAfterASentTicketCutsTheText) {
    devservice::AccountServer::Login login;
    login.email = "ticket@velmora.test";
    login.uuid = "uuid-ticket";
    // The service has to know the account, and the user's identifier has to match it, or the
    // ticket would fail and the form would keep its text.
    service.state<devservice::AccountServer>().addLogin(login);
    User().setUuid("uuid-ticket");
    // The program's alerts: real dialogs on the page's window.
    const auto sheets = QtSheetHost::installForApplication();
    AlertDialogPresenter::installForApplication(sheets);
    auto model = SupportTicketModel::create(
        {.networkingManager = networking,
         .showTicketSubmitted =
             [](const std::string& ticketId) {
                 PromptAlert().showTicketSubmitted(ticketId, User());
             },
         .showCharacterLimitExceeded = [] { Alert().showCharacterLimitExceeded(); },
         .notificationCenter = nullptr});
    SupportTicketViewController page(model);
    sheets->addWindow(&page);
    page.resize(900, 570);
    page.show();
    // Looks the dialog up afresh on each call and skips hidden ones, as a dialog just answered may
    // still be waiting to be deleted.
    const auto alert = [&]() -> AlertDialog* {
        for (auto* dialog : page.findChildren<AlertDialog*>(QString(), Qt::FindDirectChildrenOnly))
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    // Waits for an alert, clicks the button with the given title and deletes the closed dialog.
    // The deferred deletes are sent by hand so that the next call meets the next alert and not
    // this one. A failed wait leaves the lambda, not the test.
    const auto answer = [&](const char* title) {
        ASSERT_TRUE(Screens::waitUntil([&] {
            executor->runUntilIdle();
            return alert() && alert()->isVisible();
        }));
        for (QPushButton* button : alert()->buttons())
            if (button->text() == QLatin1String(title))
                button->click();
        Screens::processEventsFor(20ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    page.textViewMessage()->setFocus();
    page.textViewMessage()->insertPlainText(QStringLiteral("The connection drops every hour."));
    child<MoButton>(page, "submitButton")->click();
    answer("OK"); // "Request received"
    // The form empties itself once the ticket is accepted, and the paste below starts from there.
    EXPECT_TRUE(page.textViewMessage()->toPlainText().isEmpty());

    // About 1,600 characters pasted into the emptied form.
    page.textViewMessage()->setFocus();
    // Goes through the clipboard and paste() because a user's paste takes that path, unlike
    // setPlainText. Of the 1,600 characters the last 100 are cut.
    QGuiApplication::clipboard()->setText(QString(1600, QLatin1Char('y')));
    page.textViewMessage()->paste();
    Screens::processEventsFor(20ms);
    EXPECT_EQ(page.textViewMessage()->toPlainText().size(), 1500);
    EXPECT_EQ(model->message.size(), 1500u);
    answer("OK"); // the character limit
    // The view is full, so four more characters make 1,504 and have to be cut back to 1,500: the
    // limit also applies after its alert has been closed.
    page.textViewMessage()->insertPlainText(QStringLiteral("more"));
    Screens::processEventsFor(20ms);
    EXPECT_EQ(page.textViewMessage()->toPlainText().size(), 1500);
    // The dialog presenter works with sheets on this test's page, which is about to be destroyed,
    // so the recording presenter takes its place again.
    AlertPresenter::install(presenter);
}

// Shows the offer, a refused install and a running download by setting the model's fields, so no
// package is fetched.
TEST_F(CloudScreens, UpdateScreenOffersTheVersionAndShowsTheDownload) {
    auto zeph = std::make_shared<accounttest::FakeZeph>();
    // An install is refused while the VPN is connected; the fake's status is what makes the click
    // further down end in an alert.
    zeph->status = zephsdk::ZephVPNState::connected;
    auto model = UpdateModel::create({.networking = networking,
                                      .makeZeph = [zeph] { return zeph; },
                                      .terminate = {},
                                      .notificationCenter = nullptr});
    model->availableVersion = "2.6.0";
    model->releaseNote = "https://www.velmora.com/release-notes/2.6.0";
    UpdateViewController screen(model);
    showAndSave(screen, "update");
    ASSERT_EQ(webViews.size(), 1u);
    EXPECT_EQ(webViews[0]->url().toString(), "https://www.velmora.com/release-notes/2.6.0");
    EXPECT_TRUE(child<MoButton>(screen, "remindLaterButton")->isVisible());
    EXPECT_FALSE(child<MoButton>(screen, "quitButton")->isVisible());
    // A link inside the release notes opens in the browser and does not replace the page in the
    // view.
    webViews[0]->click(QUrl("https://www.velmora.com/blog/2.6"));
    EXPECT_EQ(workspace->openedURLs, std::vector<std::string>{"https://www.velmora.com/blog/2.6"});

    // The click leads to one alert, and the model must not have entered its downloading state.
    child<MoButton>(screen, "installNowButton")->click();
    EXPECT_EQ(presenter->presented.size(), 1u); // refused while connected
    EXPECT_FALSE(model->downloading.get());

    model->forceUpdate = true;
    model->downloading = true;
    // Reports 42 percent with 95 seconds to go. The bar shows 420, so it counts in thousandths,
    // and 95 seconds read as 1 minute and 35 seconds.
    model->downloadProgressed(0.42, 95);
    showAndSave(screen, "update-downloading");
    EXPECT_EQ(child<QProgressBar>(screen, "downloadProgressBar")->value(), 420);
    EXPECT_EQ(child<QLabel>(screen, "timeRemainingLabel")->text(),
              "1 minute, 35 seconds remaining");
    EXPECT_FALSE(child<MoButton>(screen, "installNowButton")->isVisible());
}

// A package download that fails on the way (the package host answers 500, the signature is
// missing) is said in the program's own alert over the update screen; the offer stays.
TEST_F(CloudScreens, AFailedUpdateDownloadIsSaidOnTheUpdateScreen) {
    const auto sheets = QtSheetHost::installForApplication();
    AlertDialogPresenter::installForApplication(sheets);
    auto model = UpdateModel::create(
        {.networking = networking, .makeZeph = {}, .terminate = {}, .notificationCenter = nullptr});
    model->availableVersion = "2.6.0";
    UpdateViewController screen(model);
    sheets->addWindow(&screen);
    screen.resize(900, 570);
    screen.show();
    // The path holds the channel the model itself would ask for, so the fault below lands on the
    // request that the download really makes.
    const std::string package =
        "/assets/mac-2.0/packages/" + model->packageChannel() + "/Velmora.deb";
    // Null means that no alert is open; the test uses that both to wait for one and to wait until
    // it has gone.
    const auto alert = [&]() -> AlertDialog* {
        for (auto* dialog : screen.findChildren<AlertDialog*>())
            if (dialog->isVisible())
                return dialog;
        return nullptr;
    };
    struct Case {
        const char* name;
        std::string path;
        int status;
    };
    // The two cases fail at different files: first the package itself, then the signature of its
    // manifest. The user must get the same message for both.
    for (const Case& c : {Case{"server-error", package, 500},
                          Case{"no-signature", package + ".manifest.sig", 404}}) {
        SCOPED_TRACE(c.name);
        service.setFault("GET", c.path, {.status = c.status});
        QTest::mouseClick(child<MoButton>(screen, "installNowButton"), Qt::LeftButton);
        ASSERT_TRUE(Screens::waitUntil([&] {
            executor->runUntilIdle();
            return alert() != nullptr;
        }));
        EXPECT_EQ(child<QLabel>(*alert(), "alertTitleLabel")->text().toStdString(),
                  Localization::localizedString("update.download.failed.title"));
        EXPECT_EQ(child<QLabel>(*alert(), "alertMessageLabel")->text().toStdString(),
                  Localization::localizedString("update.download.failed.message"));
        Screens::processEventsFor(300ms);
        Screens::saveScreenshot(*alert(), std::string("update-download-failed-") + c.name);
        QTest::mouseClick(alert()->buttons().front(), Qt::LeftButton);
        // The closed alert has to be gone before the next round, whose wait would otherwise be
        // satisfied by the old one.
        ASSERT_TRUE(Screens::waitUntil([&] { return alert() == nullptr; }));
        // After the failure the screen is back at its offer: the button can be clicked again and
        // the model no longer counts as downloading.
        EXPECT_TRUE(child<MoButton>(screen, "installNowButton")->isVisible());
        EXPECT_FALSE(model->downloading.get());
        // Without this the package would go on answering 500 in the second round, and the missing
        // signature would not be what is tested.
        service.clearFaults();
    }
    AlertPresenter::install(presenter);
}

// Puts a forced update into a window that starts at the sign-in size. The window must grow to the
// screen's 900 by 570, and the quit button must go through the application's termination, which is
// counted here.
TEST_F(CloudScreens, ForcedUpdateQuitsThroughTheQuitDecisionAndWidensTheSignInWindow) {
    auto desktop = std::make_shared<QtDesktopApplication>();
    int terminations = 0;
    // Takes the place of really quitting, which would end the test program.
    desktop->setTerminationHandler([&] { ++terminations; });
    DesktopApplication::install(desktop);
    const auto host = QtSheetHost::installForApplication();
    {
        MainWindowController window;
        host->addWindow(&window);
        // Makes the window start smaller than the update screen needs, so that the size awaited
        // below is reached by growing.
        MainWindowController::setFirstWindowContentSize(loginContentSize);
        auto* screen = new UpdateViewController; // the program's own model
        screen->setForceUpdate(true);
        window.setContentViewController(screen);
        window.show();
        ASSERT_TRUE(Screens::waitUntil([&] { return window.size() == QSize(900, 570); }));
        child<MoButton>(*screen, "quitButton")->click();
        EXPECT_EQ(terminations, 1);
        // Quitting in place of updating is reported as an ignored update.
        EXPECT_EQ(events("app_update_ignored").size(), 1u);
    }
    // The block above ends the window's life first; the sheet host and the application it used are
    // replaced after that.
    SheetHost::install(presenter);
    DesktopApplication::install(nullptr);
}

// Tries one address after another as the release note. A local file, inline data, a script, plain
// http and a foreign host are refused; https on the product's own web host, which SetUp sets, is
// loaded.
TEST_F(CloudScreens, UpdateScreenLoadsOnlyReleaseNotesOfTheProductsSite) {
    auto model = UpdateModel::create(
        {.networking = networking, .makeZeph = {}, .terminate = {}, .notificationCenter = nullptr});
    UpdateViewController screen(model);
    // The one address that may load comes last, so the list of loads must stay empty through the
    // first five rounds.
    const std::vector<std::pair<std::string, bool>> addresses = {
        {"file:///etc/passwd", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"javascript:alert(1)", false},
        {"http://www.velmora.com/release-notes", false},
        {"https://notes.example.org/release-notes", false},
        {"https://www.velmora.com/release-notes/2.6.0", true},
    };
    for (const auto& [address, loads] : addresses) {
        SCOPED_TRACE(address);
        model->releaseNote = address;
        // The screen takes the release note when it appears, so it is hidden and shown again to
        // pick up the new address. The web view stays the same one throughout.
        screen.hide();
        screen.show();
        ASSERT_EQ(webViews.size(), 1u);
        const QUrl url(QString::fromStdString(address));
        // Each address must turn up in exactly one of the two lists: loaded when it is expected to
        // load, refused when it is not.
        EXPECT_EQ(!webViews[0]->loads.empty() && webViews[0]->loads.back() == url, loads);
        EXPECT_EQ(!webViews[0]->refused.empty() && webViews[0]->refused.back() == url, !loads);
    }
    // A single load in total shows that none of the refused addresses was loaded in passing.
    EXPECT_EQ(webViews[0]->loads.size(), 1u);
}

// Moves the executor's clock by hand to test the hourly reload, then changes the appearance and
// clicks links, with the fake view recording what it was asked to do.
TEST_F(CloudScreens, FaqPageReloadsHourlyAndSendsClickedLinksToTheBrowser) {
    FAQViewController page;
    showAndSave(page, "faq-placeholder");
    ASSERT_EQ(webViews.size(), 1u);
    auto* view = webViews[0];
    ASSERT_EQ(view->loads.size(), 1u);
    const QUrl loaded = view->loads[0];
    // The query carries parameters of the application, so the address is compared without it and
    // the theme is looked for apart.
    EXPECT_EQ(loaded.toString(QUrl::RemoveQuery),
              "https://www.velmora.com/applinks/frequently-asked-questions");
    EXPECT_NE(loaded.query().indexOf("theme=light"), -1) << loaded.toString().toStdString();
    EXPECT_EQ(events("app_view_faqs").size(), 1u);

    // After 59 minutes nothing has happened, at 60 the first reload comes, and after another hour
    // the second: the timer repeats and does not fire early.
    executor->advance(59min);
    EXPECT_EQ(view->reloads, 0);
    executor->advance(1min);
    EXPECT_EQ(view->reloads, 1);
    executor->advance(1h);
    EXPECT_EQ(view->reloads, 2);

    // The theme is part of the address, so a change of appearance has to load a new address; a
    // reload would bring the old theme back.
    setAppearance(AppPreferences::AppearanceOption::Dark);
    ASSERT_EQ(view->loads.size(), 2u);
    EXPECT_NE(view->loads[1].query().indexOf("theme=dark"), -1);

    // The https link goes to the browser. The file link is dropped, so the list of opened
    // addresses holds one entry and the view has loaded nothing new.
    view->click(QUrl("https://help.velmora.com/articles/1"));
    view->click(QUrl("file:///etc/passwd"));
    EXPECT_EQ(workspace->openedURLs,
              std::vector<std::string>{"https://help.velmora.com/articles/1"});
    EXPECT_EQ(view->loads.size(), 2u); // the page stays where it was
}

// Watches the FAQ tab through its first use: no page before the click, a loading line on the first
// turn, the page on a later one, and the same page on each return.
TEST_F(CloudScreens, SupportTabHoldsTheTicketFormFaqAndLiveChatAndMakesTheFaqOnFirstUse) {
    auto* ticket = new SupportTicketViewController;
    SupportViewController support(ticket);
    showAndSave(support, "support-ticket");
    EXPECT_EQ(support.currentPage(), SupportViewController::Ticket);
    EXPECT_TRUE(ticket->isVisible());
    EXPECT_EQ(support.page(SupportViewController::Faq), nullptr);
    EXPECT_TRUE(webViews.empty()); // no web engine until the FAQ is shown
    EXPECT_TRUE(events("app_view_faqs").empty());

    // A click on the FAQ tab shows the tab and a loading line at once; the page (and with it the
    // web engine, which holds the window for seconds) is made on the turn after they are drawn.
    struct PaintCounter : QObject {
        int paints = 0;
        // Counts the paint events that reach the loading line. Returning false lets the label
        // handle them as usual, so watching does not change what is drawn.
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } drawn;
    // Looked up before the click so that the filter is in place when the line is first painted. A
    // missing label fails further down, after the checks on the tab itself.
    auto* loading = support.findChild<QLabel*>("faqLoadingLabel");
    if (loading)
        loading->installEventFilter(&drawn);
    QTabBar* tabs = support.tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(SupportViewController::Faq).center());
    // A single pass over the waiting events: enough to paint the loading line, but the page must
    // not have been made by it yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs->currentIndex(), SupportViewController::Faq);
    EXPECT_EQ(support.page(SupportViewController::Faq), nullptr);
    EXPECT_TRUE(webViews.empty());
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_GT(drawn.paints, 0) << "the window has drawn the loading line";
    EXPECT_EQ(loading->text(),
              QString::fromStdString(Localization::localizedString("support.faq.loading")));
    Screens::saveScreenshot(support, "support-faq-loading");

    ASSERT_TRUE(
        Screens::waitUntil([&] { return support.page(SupportViewController::Faq) != nullptr; }));
    auto* faq = qobject_cast<FAQViewController*>(support.page(SupportViewController::Faq));
    ASSERT_NE(faq, nullptr);
    EXPECT_EQ(support.currentPage(), SupportViewController::Faq);
    EXPECT_TRUE(faq->isVisible());
    ASSERT_EQ(webViews.size(), 1u);
    EXPECT_EQ(events("app_view_faqs").size(), 1u);
    // The loading line covers the web page, which loads under it, until its load ends, failed
    // or not.
    const auto atTheCentre = [&] { return faq->childAt(faq->rect().center()); };
    QCoreApplication::processEvents();
    auto* cover = faq->findChild<QWidget*>("faqLoadingView");
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(atTheCentre() == cover || cover->isAncestorOf(atTheCentre()));
    // Qt calls a widget visible even when another one covers it, so this shows that the web page
    // is there and loading under the cover.
    EXPECT_TRUE(webViews[0]->isVisible());
    // The fake never loads anything, so the test sends the signal itself. A failed load must take
    // the cover away too, or the user would be left with the loading line.
    emit webViews[0]->loadFinished(false);
    EXPECT_EQ(atTheCentre(), webViews[0]);
    EXPECT_FALSE(cover->isVisible());
    emit webViews[0]->loadFinished(true); // a later load changes nothing
    EXPECT_EQ(atTheCentre(), webViews[0]);
    showAndSave(support, "support-faq");

    // Every appearance of the FAQ reports it; the page is made once.
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(SupportViewController::LiveChat).center());
    // The live chat page also exists once its tab has been opened.
    EXPECT_NE(support.findChild<LiveChatViewController*>(), nullptr);
    showAndSave(support, "support-live-chat");
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(SupportViewController::Faq).center());
    // Coming back to the tab is reported as a second view and showing the whole support page again
    // as a third, while the number of web views and the page's address in memory stay the same.
    EXPECT_EQ(events("app_view_faqs").size(), 2u);
    support.hide();
    support.show();
    EXPECT_EQ(events("app_view_faqs").size(), 3u);
    EXPECT_EQ(webViews.size(), 1u);
    EXPECT_EQ(support.page(SupportViewController::Faq), faq);
}

// Checks three plain pages in one go. The opened addresses add up over the test, so the chat's
// link is at index 0 and the feedback link at index 1.
TEST_F(CloudScreens, LiveChatAboutAndDevicePages) {
    LiveChatViewController chat;
    showAndSave(chat, "live-chat");
    child<MoButton>(chat, "liveChatButton")->click();
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    // Compares just the start of the address, up to the question mark, because the parameters
    // after it depend on the application.
    EXPECT_TRUE(workspace->openedURLs[0].starts_with("https://www.velmora.com/applinks/livechat?"));
    // Opening the chat is not feedback; the event must be absent here so that the single one
    // counted after the feedback button can be trusted.
    EXPECT_TRUE(events("app_submit_feedback").empty());

    MainViewController about;
    showAndSave(about, "about");
    EXPECT_EQ(about.versionString(), "2.5.0-QA17");
    EXPECT_EQ(child<QLabel>(about, "versionLabel")->text(), "Version 2.5.0-QA17");
    child<MoButton>(about, "submitFeedbackButton")->click();
    EXPECT_EQ(events("app_submit_feedback").size(), 1u);
    ASSERT_EQ(workspace->openedURLs.size(), 2u);
    EXPECT_TRUE(workspace->openedURLs[1].starts_with("https://www.velmora.com/applinks/feedback?"));

    // The first request of this kind also needs an access token. A separate model fetches it
    // beforehand and the recorded requests are cleared, so the count below covers the device page
    // alone.
    auto warmUp = SetupDevicesControllerModel::create(networking); // fetches the access token
    warmUp->loadDevices();
    ASSERT_TRUE(executor->runUntil([&] { return !warmUp->loading.get(); }, 20s));
    service.clearRequests();
    SetupDevicesController devices(SetupDevicesControllerModel::create(networking));
    devices.resize(900, 570);
    devices.show();
    devices.hide();
    devices.show(); // a second appearance while the first request runs sends nothing more
    ASSERT_TRUE(Screens::waitUntil([&] {
        executor->runUntilIdle();
        return devices.model().content.get().has_value();
    }));
    // The page appeared twice while the first answer was still due, and the service must have
    // received one request.
    EXPECT_EQ(service.requests("GET", "/gateway/device/setupotherdevices").size(), 1u);
    for (const auto& device : *devices.model().content.get()) // the service's names
        Screens::keepEnglish({QString::fromStdString(device.name)});
    showAndSave(devices, "setup-devices");
    setAppearance(AppPreferences::AppearanceOption::Dark); // each icon in its variant
    showAndSave(devices, "setup-devices-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);
    // The rows are the set-up-devices rows: the link carries the application's parameters.
    const auto rows = devices.findChildren<SetupDevicesRow*>();
    ASSERT_EQ(rows.size(), 4);
    // Clicks the first row's button and looks at the last opened address, since the links of the
    // two pages before it are in the same list.
    child<MoButton>(*rows[0], "openURLButton")->click();
    EXPECT_TRUE(
        workspace->openedURLs.back().starts_with("https://www.velmora.test/setup/windows?"));
}

// Texts from the message service and the troubleshooting documents are shown as they stand:
// markup in them shows literally, loads no image and makes no link.
TEST_F(CloudScreens, OutsideTextsShowAsPlainText) {
    // The same markup goes into the title, the message and the button's title, so that each kind
    // of label in the row is put to the test.
    useAccount("alice");
    const QString hostile = Screens::hostileMarkup();
    const std::string text = hostile.toStdString();
    storeMessage("hostile", "temporary", 1h,
                 {{"title", text},
                  {"message", text},
                  {"cta_primary_title", text},
                  {"cta_primary_action", std::string("open_screen")},
                  {"cta_primary_value", std::string("profile")}});
    NotificationsController page{{}};
    // The row exists before the page is shown, so its labels can be checked both before and after
    // their first layout.
    ASSERT_EQ(page.rows().size(), 1u);
    Screens::expectShownAsPlainText(page, hostile); // before it is first laid out
    showAndSave(page, "notifications-markup");
    Screens::expectShownAsPlainText(page, hostile);
    // "&" is no shortcut mark in a server's button title
    EXPECT_EQ(child<MoButton>(*page.rows()[0], "primaryButton")->text(),
              QString(hostile).replace("&", "&&"));

    auto model = TroubleshootModel::create(
        {.networkingManager = networking, .makeZeph = {}, .showProtocolSettings = {}});
    TroubleshootViewController sheet(model);
    model->userStatusTitle = text;
    // The suffix makes the message differ from the title, so the second check below can be met
    // just by the message's own label.
    model->userStatusMessage = text + " (message)";
    showAndSave(sheet, "troubleshoot-markup", QSize(560, 420));
    Screens::expectShownAsPlainText(sheet, hostile);
    Screens::expectShownAsPlainText(sheet, hostile + " (message)");
}

// The dashboard's feedback panel: placed beside the source's top-most child (the star), it
// springs open out of its bottom-right corner, nudges, and shrinks away.
TEST_F(CloudScreens, FeedbackPanelSpringsOutOfTheStarNudgesAndShrinksAway) {
    QWidget source;
    source.resize(600, 400);
    struct Case {
        std::string name;
        std::optional<QRect> star;
        QRect frame;
    };
    // The panel is 300 by 200 and the host 600 by 400. Without children it sits at 600 - 300 = 300
    // and 400 - 200 = 200. A star of 60 by 40 moves it in by 30 and up by 20, to 270 and 180.
    const std::vector<Case> cases = {
        {"no children: flush with the right and bottom edges", std::nullopt,
         QRect(300, 200, 300, 200)},
        {"a star: in by half its width, up by half its height", QRect(540, 340, 60, 40),
         QRect(270, 180, 300, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        host.resize(source.size());
        if (c.star)
            (new QWidget(&host))->setGeometry(*c.star);
        EXPECT_EQ(FeedbackAnimator::presentedFrame(host, QSize(300, 200)), c.frame);
    }

    auto* star = new QWidget(&source);
    star->setGeometry(560, 360, 40, 40);
    source.show();
    auto* panel = new QWidget;
    panel->resize(200, 60);
    FeedbackAnimator::present(source, *panel);
    EXPECT_EQ(panel->parentWidget(), &source);
    // The star is 40 by 40, so the panel's right and bottom edges lie 20 in from 600 and 400, at
    // 580 and 380. Less the panel's 200 by 60, that gives the corner 380, 320.
    EXPECT_EQ(panel->geometry(), QRect(380, 320, 200, 60));
    // Qt draws children in the order of this list, so an index one below the star's puts the panel
    // right under it.
    EXPECT_EQ(source.children().indexOf(panel), source.children().indexOf(star) - 1)
        << "stacked just under the star";
    auto* layer = qobject_cast<TransformEffect*>(panel->graphicsEffect());
    ASSERT_NE(layer, nullptr);
    // Drawn about its bottom-right corner.
    EXPECT_EQ(layer->transformFor(panel->rect()).map(QPointF(200, 60)), QPointF(200, 60));
    // The panel starts at scale 0, so it is not seen at its full size for a moment before the
    // opening begins.
    EXPECT_EQ(layer->scale(), 0);

    // The test sets the animation's time itself instead of waiting, so each point of the movement
    // can be checked exactly and does not depend on the machine's speed.
    QAbstractAnimation* open = Screens::heldAnimation(*panel, QStringLiteral("open"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->duration(), SpringCurves::settlingTime<FeedbackAnimator::openSpring>().count());
    open->setCurrentTime(60);
    EXPECT_GT(layer->scale(), 0);
    EXPECT_LT(layer->scale(), 1);
    open->setCurrentTime(360); // about the spring's first swing past its rest
    EXPECT_GT(layer->scale(), 1.1);
    // The spring swings past its rest, so the panel is drawn larger than its own frame for a
    // while. The bounds must contain the drawn rectangle at this point, where the scale is above
    // 1.1.
    EXPECT_TRUE(FeedbackAnimator::motionBounds(panel->geometry())
                    .contains(layer->transformFor(panel->geometry()).mapRect(panel->geometry())))
        << "the layer takes clicks wherever the panel may be drawn";
    open->setCurrentTime(open->duration());
    // Compared exactly: at the end the scale must be 1 itself and not a value of the spring close
    // to it, or the resting panel would be drawn slightly scaled.
    EXPECT_EQ(layer->scale(), 1);

    QAbstractAnimation* nudge = Screens::heldAnimation(*panel, QStringLiteral("nudge"));
    ASSERT_NE(nudge, nullptr);
    // The nudge has two legs of equal length, out and back, so its middle is the end of the first
    // leg. The rotation there is the full angle times the spring's value.
    EXPECT_EQ(nudge->duration(), 2 * FeedbackAnimator::nudgeDuration.count());
    nudge->setCurrentTime(static_cast<int>(FeedbackAnimator::nudgeDuration.count()));
    EXPECT_DOUBLE_EQ(layer->rotation(),
                     FeedbackAnimator::nudgeAngle * FeedbackAnimator::nudgeSpring.valueAt(0.3));
    EXPECT_GT(layer->rotation(), 0);
    nudge->setCurrentTime(nudge->duration());
    EXPECT_EQ(layer->rotation(), 0) << "there and back";
    EXPECT_TRUE(Screens::waitUntil([&] { return panel->graphicsEffect() == nullptr; }))
        << "drawn directly once at rest";

    QPointer<QWidget> gone = panel;
    bool done = false;
    FeedbackAnimator::dismiss(*panel, [&] { done = true; });
    // The panel had lost its effect when it came to rest, so the closing puts on a layer of its
    // own, and the old pointer must not be used again.
    layer = qobject_cast<TransformEffect*>(panel->graphicsEffect());
    ASSERT_NE(layer, nullptr);
    QAbstractAnimation* close = Screens::heldAnimation(*panel, QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->duration(), FeedbackAnimator::closeDuration.count());
    close->setCurrentTime(close->duration() / 2);
    // The closing runs evenly: half of its time leaves half of the scale.
    EXPECT_DOUBLE_EQ(layer->scale(), 0.5);
    EXPECT_FALSE(done);
    close->setCurrentTime(close->duration());
    // The callback comes with the end of the animation, while the panel itself is deleted
    // afterwards, on a later turn; hence the wait on the QPointer.
    EXPECT_TRUE(done);
    EXPECT_TRUE(Screens::waitUntil([&] { return gone.isNull(); }));

    // Closed straight after the nudge, before its layer is let go: the closing keeps it.
    auto* second = new QWidget;
    second->resize(200, 60);
    FeedbackAnimator::present(source, *second);
    // Runs both steps to their ends without a turn of the event loop after the nudge, so the layer
    // is still on the panel when the closing starts.
    for (const char* step : {"open", "nudge"}) {
        QAbstractAnimation* running = Screens::heldAnimation(*second, QString::fromLatin1(step));
        ASSERT_NE(running, nullptr);
        running->setCurrentTime(running->duration());
    }
    done = false;
    FeedbackAnimator::dismiss(*second, [&] { done = true; });
    close = Screens::heldAnimation(*second, QStringLiteral("close"));
    ASSERT_NE(close, nullptr);
    // Gives the nudge's pending clean-up the chance to run. If it took the layer away now, the
    // closing would lose what it animates and the callback below would not come.
    Screens::processEventsFor(20ms);
    close->setCurrentTime(close->duration());
    EXPECT_TRUE(done);
}
