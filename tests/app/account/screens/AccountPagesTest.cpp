/*
 * Drives the sheet that ends another session and the page for inviting friends, through their
 * buttons, properties and labels. Each test sets the gateway's reply before the click or the
 * appearance that starts the request, then pumps the event loop until a property shows that the
 * reply was handled. What the user sees is compared with the tracked events, the requests sent and
 * the links opened or copied. Closing the sheet is observed through the callback given to
 * attachWindowSheet().
 */
#include "app/account/screens/KillDedicatedSession.h"
#include "app/account/screens/ReferFriendViewController.h"
#include "tests/app/account/screens/AccountScreensTestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <string>

using namespace accountscreens;
using platform::json::Json;

namespace {

class AccountPages : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        signInDemoAccount();
    }
};

} // namespace

TEST_F(AccountPages, KillingTheOtherSessionEndsTheSheetOrShowsTheServersMessage) {
    // Collects the response of each ending of the sheet, so an empty list means that it is still
    // open.
    std::vector<int> ended;
    presenter->attachWindowSheet(WindowId{1}, [&](int response) { ended.push_back(response); });
    KillDedicatedSession sheet;
    sheet.serverIp = "203.0.113.7";
    // The view event is sent as the sheet is built, before show().
    EXPECT_EQ(events("app_view_kill_dedicatedip_session_popup").size(), 1u);
    sheet.show();
    Screens::saveScreenshot(sheet, "kill-session-light");

    gateway().setReply("/user/killsession",
                       devservice::accountEnvelope(409, "The session could not be ended."));
    sheet.findChild<QPushButton*>("killSessionButton")->click();
    // The flag is set within the click itself, so the pump below cannot end before the request has
    // begun.
    EXPECT_TRUE(sheet.requestInProcess.get());
    ASSERT_TRUE(pump([&] { return !sheet.requestInProcess.get(); }));
    EXPECT_EQ(sheet.errorMessage.get(), "The session could not be ended.");
    EXPECT_TRUE(sheet.findChild<QLabel*>("errorLabel")->isVisible());
    const auto failed = events("app_fail_kill_dedicatedip_session");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].properties["reason"], "The session could not be ended.");
    // A failed request leaves the sheet open, with the message on it, so that the button can be
    // pressed again.
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(bodyOf("/user/killsession")["server_ip"], "203.0.113.7");

    // An empty object is enough for success, as the sheet needs nothing from the reply's body.
    gateway().setBody("/user/killsession", Json::object());
    sheet.findChild<QPushButton*>("killSessionButton")->click();
    EXPECT_EQ(sheet.errorMessage.get(), std::nullopt); // cleared as the request starts
    ASSERT_TRUE(pump([&] { return !ended.empty(); }));
    EXPECT_EQ(ended, std::vector<int>{1});
    // Proceeding is tracked per click, so the failed attempt counts too and makes 2, while done
    // counts the one success.
    EXPECT_EQ(events("app_proceed_kill_dedicatedip_session").size(), 2u);
    EXPECT_EQ(events("app_done_kill_dedicatedip_session").size(), 1u);

    // Closing ends the sheet the same way, without a request.
    presenter->attachWindowSheet(WindowId{1}, [&](int response) { ended.push_back(response); });
    // Taken before the click, so that an unchanged count afterwards proves that dismissing sent no
    // request.
    const auto requests = service.requests("POST", "/gateway/user/killsession").size();
    sheet.findChild<QPushButton*>("dismissButton")->click();
    EXPECT_EQ(ended, (std::vector<int>{1, 1}));
    EXPECT_EQ(service.requests("POST", "/gateway/user/killsession").size(), requests);
}

TEST_F(AccountPages, ReferralCountsShowTwoDigitsOrDashesAfterAFailure) {
    ReferFriendViewController page;
    // The counts are padded to two digits and not cut: 7 shows as "07", 12 as "12", and further
    // down 0 as "00" and 123 as "123".
    gateway().setBody("/user/referafriend",
                      Json{{"invites_available", 7},
                           {"invites_sent", 12},
                           {"referral_link", "https://www.velmora.test/invite/demo"}});
    page.resize(900, 570);
    page.show();
    EXPECT_TRUE(page.loadingDetails.get()); // first appearance: "00"
    ASSERT_TRUE(pump([&] { return !page.loadingDetails.get(); }));
    EXPECT_EQ(page.invitesAvailable.get(), "07");
    EXPECT_EQ(page.invitesSent.get(), "12");
    EXPECT_EQ(PreservedPreferences().referralLink(), "https://www.velmora.test/invite/demo");
    EXPECT_EQ(page.referralLink, std::nullopt); // the stored link reaches the page next time
    Screens::saveScreenshot(page, "refer-a-friend-light");
    setAppearance(AppPreferences::AppearanceOption::Dark);
    Screens::saveScreenshot(page, "refer-a-friend-dark");
    setAppearance(AppPreferences::AppearanceOption::Light);

    // This appearance finds "07" and "12" from before, so the page does not show itself as loading
    // while the request runs. The failure then replaces both counts by dashes.
    gateway().setReply("/user/referafriend", devservice::accountEnvelope(500, "Try again later"));
    page.viewWillAppear();
    EXPECT_FALSE(page.loadingDetails.get());
    ASSERT_TRUE(pump([&] { return page.invitesSent.get() == "--"; }));
    EXPECT_EQ(page.invitesAvailable.get(), "--");
    EXPECT_EQ(page.errorMessage.get(), "Try again later");
    EXPECT_EQ(events("app_fail_refer_a_friend_invite").size(), 1u);
    page.viewWillAppear();
    EXPECT_FALSE(page.loadingDetails.get()); // "--" is not "00"
    // The old message goes when the page appears again, before the new reply is there.
    EXPECT_EQ(page.errorMessage.get(), std::nullopt);
    settle();

    gateway().setBody("/user/referafriend", Json{{"invites_available", 0},
                                                 {"invites_sent", 123},
                                                 {"referral_link", "https://x.test/i"}});
    page.viewWillAppear();
    ASSERT_TRUE(pump([&] { return page.invitesSent.get() == "123"; }));
    EXPECT_EQ(page.invitesAvailable.get(), "00");
    page.viewWillAppear();
    // One count at "00" is enough to show the page as loading again: here invites available is
    // "00" although invites sent is "123".
    EXPECT_TRUE(page.loadingDetails.get());
    settle();
}

TEST_F(AccountPages, SharingOffersCopyLinkOnlyWithAStoredLink) {
    ReferFriendViewController page;
    page.viewWillAppear(); // nothing stored yet
    settle();
    // The click is tracked even though there is no link and therefore no picker.
    page.findChild<QPushButton*>("shareButton")->click();
    EXPECT_EQ(page.sharePicker(), nullptr);
    EXPECT_EQ(events("app_click_refer_a_friend").size(), 1u);

    PreservedPreferences().setReferralLink("https://www.velmora.test/invite/earlier");
    // The page takes the stored link when it appears, so storing one is not enough:
    // viewWillAppear() has to run again before the click.
    page.viewWillAppear(); // the link of an earlier run, while the request runs
    page.findChild<QPushButton*>("shareButton")->click();
    ASSERT_NE(page.sharePicker(), nullptr);
    // Searching gives npos when the link is missing, so comparing that result with false means
    // that the shared text does contain the link.
    EXPECT_EQ(page.sharedItem()->find("https://www.velmora.test/invite/earlier") ==
                  std::string::npos,
              false);
    const auto actions = page.sharePicker()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), "copyLinkAction");
    EXPECT_EQ(actions[1]->objectName(), "shareByEmailAction");
    auto* copied = page.findChild<QLabel*>("linkCopiedLabel");
    // isVisibleTo() tells whether the label would show if the page did. isVisible() would be false
    // for as long as the page itself is not shown, whatever the label's own state.
    EXPECT_FALSE(copied->isVisibleTo(&page));
    actions[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "https://www.velmora.test/invite/earlier");
    EXPECT_TRUE(copied->isVisibleTo(&page));
    EXPECT_EQ(copied->text(), "Link copied");
    page.resize(700, 570);
    Screens::saveScreenshot(page, "refer-a-friend-link-copied");
    // The label has to hide by itself; five seconds is the limit for the wait, not the time that
    // it stays.
    EXPECT_TRUE(pump([&] { return !copied->isVisibleTo(&page); }, std::chrono::seconds(5)));

    // The invitation by e-mail: subject and body percent-encoded, the link inside the body.
    page.findChild<QPushButton*>("shareButton")->click();
    page.sharePicker()->actions()[1]->trigger();
    // Exactly one address was opened, so copying the link before opened none.
    ASSERT_EQ(workspace->openedURLs.size(), 1u);
    const std::string mail = workspace->openedURLs[0];
    EXPECT_TRUE(mail.starts_with("mailto:?subject=Join%20me%20on%20Velmora&body=I%20use%20"));
    EXPECT_NE(mail.find("https%3A%2F%2Fwww.velmora.test%2Finvite%2Fearlier"), std::string::npos);

    // No mail program: only "Copy Link".
    workspace->mailHandler = false;
    // The picker is built anew for each click, so the missing mail program shows only after
    // another one; the entries go from two to one.
    page.findChild<QPushButton*>("shareButton")->click();
    ASSERT_EQ(page.sharePicker()->actions().size(), 1);
    settle();
}

// The invitation the picker shares shows whole as the tooltip of each of its entries, as it
// reads (a link from the server that is markup shows literally), beside the entry: it starts
// within the entry, wrapped to the room the screen leaves right of it, wherever the page is (here
// as the main window shows it, right of the tab bar, and nearer the screen's right edge). As one
// line, a long invitation that does not fit right of the entry went to the screen's left edge.
TEST_F(AccountPages, TheSharePickersTooltipShowsTheInvitationAsItReadsBesideItsEntry) {
    struct Row {
        std::string link;
        int left; // the page's place on the screen
    };
    const int screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    // The first link holds a tag and an entity: read as markup, the tag would vanish and "&amp;"
    // would shrink to "&", and the comparison below would fail. The other rows move the page to
    // the right, up to the middle of the screen.
    for (const Row& row : {Row{"https://www.velmora.test/invite/<b>demo</b>&amp;", 0},
                           Row{"https://www.velmora.test/invite/demo-account", 250},
                           Row{"https://www.velmora.test/invite/demo-account", screenWidth / 2}}) {
        SCOPED_TRACE(row.link + " at " + std::to_string(row.left));
        ReferFriendViewController page;
        PreservedPreferences().setReferralLink(row.link);
        page.viewWillAppear();
        // At most half the screen wide, so the last row's page, which starts at the middle, still
        // fits: on a screen of 1000 it is 500 wide and starts at 500.
        page.resize(std::min(700, screenWidth / 2), 570);
        page.move(row.left, 0);
        page.show();
        page.findChild<QPushButton*>("shareButton")->click();
        QMenu* picker = page.sharePicker();
        ASSERT_NE(picker, nullptr);
        // The entries' places are read from the picker below, so it has to be up and laid out
        // first.
        ASSERT_TRUE(pump([&] { return picker->isVisible(); }));
        ASSERT_EQ(picker->actions().size(), 2);
        for (QAction* entry : picker->actions()) {
            SCOPED_TRACE(entry->objectName().toStdString());
            const QRect place = picker->actionGeometry(entry);
            const auto tip = Screens::toolTipAt(*picker, place.center(), place);
            // Its lines hold the invitation: each break in place of a space, or within the link.
            const auto unbroken = [](QString text) {
                return text.remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).toStdString();
            };
            EXPECT_EQ(unbroken(tip.drawn), unbroken(QString::fromStdString(*page.sharedItem())));
            EXPECT_NE(unbroken(tip.drawn).find(unbroken(QString::fromStdString(row.link))),
                      std::string::npos)
                << tip.drawn.toStdString();
            EXPECT_EQ(tip.format, Qt::PlainText);
            // QRect::right() is the last column inside the rectangle, so being equal to the
            // screen's right edge still fits.
            EXPECT_LE(tip.geometry.right(), QGuiApplication::primaryScreen()->geometry().right());
            if (row.left > 0 && entry == picker->actions().first())
                Screens::saveToolTipScreenshot(page, tip, "refer-a-friend-share-tooltip");
        }
        picker->close();
        settle();
    }
}

TEST_F(AccountPages, TheServersErrorMessageShowsAsPlainText) {
    presenter->attachWindowSheet(WindowId{1}, [](int) {});
    KillDedicatedSession sheet;
    sheet.serverIp = "203.0.113.7";
    sheet.show();
    const QString hostile = Screens::hostileMarkup();
    // The gateway sends the markup as its error message, the way a plain message travels in the
    // first test; the label must show its tags as characters.
    gateway().setReply("/user/killsession",
                       devservice::accountEnvelope(409, hostile.toStdString()));
    sheet.findChild<QPushButton*>("killSessionButton")->click();
    ASSERT_TRUE(pump([&] { return !sheet.requestInProcess.get(); }));
    Screens::expectShownAsPlainText(sheet, hostile);
    Screens::saveScreenshot(sheet, "kill-session-markup");
}
