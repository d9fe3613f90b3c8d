/*
 * Tests the model behind the main window's tabs: how the current tab changes, by a direct call or
 * by a notice, and how the count of unseen messages reaches the tab's badge and the launcher
 * entry. The count comes from an observable given to the model, and account notices make the model
 * read it again. One test feeds that observable from a real message store; others set it by hand.
 */
#include "app/account/SwitchAccountModel.h"
#include "app/cloud/AppNotification.h"
#include "app/cloud/CloudStoreSchema.h"
#include "app/cloud/UnseenNotificationCount.h"
#include "app/ui/main/TabsModel.h"
#include "tests/app/cloud/CloudTestSupport.h"
#include "tests/app/ui/main/MainWindowTestSupport.h"

namespace {

using Tab = AppMainTab;

class TabsModelTest : public mainwindowtest::MainWindowTest {
protected:
    // Belongs to the fixture, so it outlives the models that test bodies build on it.
    platform::Observable<std::int64_t> unseen{0};
};

TEST_F(TabsModelTest, SelectingATabTellsTheDelegateOnceAndReportsTheNotificationCenter) {
    TabsModel model(unseen);
    // What the delegate heard, what was current then and how many events had been sent.
    std::vector<std::string> told;
    model.didSelectTab = [&](Tab tab) {
        told.push_back(std::to_string(tabIndex(tab)) + " over " +
                       std::to_string(tabIndex(model.currentlySelectedTab.get())) + " after " +
                       std::to_string(events("app_view_notification_center").size()));
    };
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Dashboard);

    model.selectTab(Tab::Dashboard); // already current: nothing
    EXPECT_TRUE(told.empty());

    // This count ends up in the event as pending_notifications.
    unseen.set(3);
    model.selectTab(Tab::Notifications);
    model.selectTab(Tab::Notifications);
    // Tab 2 was announced while tab 0 was still current and one event had been sent. The order is
    // therefore event, delegate, current tab, and the second selection of the same tab adds
    // nothing.
    EXPECT_EQ(told, std::vector<std::string>{"2 over 0 after 1"});
    EXPECT_EQ(events("app_view_notification_center"),
              std::vector<std::string>{R"({"pending_notifications":3})"});
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Notifications);

    model.selectTab(Tab::SetupOtherDevices);
    // The event count stays at 1: selecting this tab does not report the notification center.
    EXPECT_EQ(told.back(), "6 over 2 after 1");
    EXPECT_EQ(events("app_view_notification_center").size(), 1u);
}

TEST_F(TabsModelTest, ShowControllerNoticesSelectOnlyWithATab) {
    TabsModel model(unseen);
    std::vector<Tab> told;
    model.didSelectTab = [&](Tab tab) { told.push_back(tab); };
    auto& center = platform::NotificationCenter::defaultCenter();

    center.post(appShowControllerNotification, 4); // a plain integer is not a tab
    center.post(appShowControllerNotification, std::string("Profile"));
    center.post(appShowControllerNotification);
    EXPECT_TRUE(told.empty());

    // Posted from the test's own thread, a notice is handled before post returns, so the main
    // queue need not run.
    center.post(appShowControllerNotification, Tab::Profile);
    center.post(appShowControllerNotification, Tab::ReferFriend);
    EXPECT_EQ(told, (std::vector<Tab>{Tab::Profile, Tab::ReferFriend}));
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::ReferFriend);
}

TEST_F(TabsModelTest, ARawValueOutsideTheTabsIsNoTab) {
    // The raw values 0 to 6 match the enum's own values.
    for (std::int64_t raw = 0; raw < 7; ++raw)
        EXPECT_EQ(appMainTab(raw).value_or(Tab::Dashboard), static_cast<Tab>(raw));
    // -1 and 7 are the nearest values outside the range on either side.
    for (std::int64_t raw : {-1, 7, 99})
        EXPECT_FALSE(appMainTab(raw).has_value()) << raw;
}

TEST_F(TabsModelTest, TheBadgeFollowsTheMessageStoreOnTheTabAndTheLauncherEntry) {
    auto store = std::make_shared<CoreDataService>(home.path() / "Velmora.sqlite",
                                                   CloudStoreSchema::migrations());
    // The shared store is global state, so the test takes it out again at its end; otherwise later
    // tests would find this one.
    CoreDataService::setSharedForTesting(store);
    User().setVpnUsername("velmora-demo");
    UnseenNotificationCount unseenMessages;
    TabsModel model(unseenMessages.count);
    // Stores one message for each id with a wide version range, then runs the main queue so that
    // the new count can reach the model.
    auto receive = [&](const std::vector<std::string>& ids) {
        for (const auto& id : ids)
            AppNotification::findOrInsert(id).fillFromDocument(cloudtest::document(
                "nc_mac/" + id, {{"app_version_from", "0"}, {"app_version_to", "99"}}));
        executor->runUntilIdle();
    };
    EXPECT_EQ(model.notificationsCount.get(), 0);
    EXPECT_EQ(dockTile->badgeLabel(), std::nullopt); // never "0"

    receive({"m1"});
    EXPECT_EQ(model.notificationsCount.get(), 1);
    EXPECT_EQ(dockTile->badgeLabel(), "1");

    // Eleven more on top of the first make 12.
    receive({"m2", "m3", "m4", "m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12"});
    EXPECT_EQ(model.notificationsCount.get(), 12);
    EXPECT_EQ(dockTile->badgeLabel(), "12");

    // A seen message no longer matches the predicate, so the count falls from 12 to 0 and the
    // badge is removed.
    for (auto& row : AppNotification::fetch(UnseenNotificationCount::predicate()))
        row.setSeen(true);
    executor->runUntilIdle();
    EXPECT_EQ(model.notificationsCount.get(), 0);
    EXPECT_EQ(dockTile->badgeLabel(), std::nullopt);
    CoreDataService::setSharedForTesting(nullptr);
}

TEST_F(TabsModelTest, SigningOutClearsBothBadgesAndSigningInOrSwitchingAccountsRecounts) {
    unseen.set(5);
    TabsModel model(unseen);
    signIn("velmora-demo");
    EXPECT_EQ(dockTile->badgeLabel(), "5");

    // Only the model's count and the badge are cleared; the observable still holds 5.
    signOut();
    EXPECT_EQ(model.notificationsCount.get(), 0);
    EXPECT_EQ(dockTile->badgeLabel(), std::nullopt);

    // unseen is not set again, so the 5 that returns shows that signing in itself reads the count.
    signIn("velmora-second"); // the store has the count for the account by now
    EXPECT_EQ(model.notificationsCount.get(), 5);
    EXPECT_EQ(dockTile->badgeLabel(), "5");

    // An account switch takes the count afresh, whatever the badge showed.
    model.setBadge(0);
    // The observable has not changed since the badge was set to 0, so only this notice can bring
    // the 5 back.
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    EXPECT_EQ(model.notificationsCount.get(), 5);
}

TEST_F(TabsModelTest, NoticesFromAnotherThreadAreHandledOnTheMainQueue) {
    TabsModel model(unseen);
    std::thread([] {
        platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                           Tab::Support);
    }).join();
    // The post has returned and its thread has ended, yet the tab is unchanged: the notice waits
    // in the main queue.
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Dashboard);
    executor->runUntilIdle();
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Support);
}

} // namespace
