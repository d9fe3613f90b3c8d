#include "app/account/SwitchAccountModel.h"
#include "app/ui/main/TabsModel.h"
#include "tests/app/ui/main/MainWindowTestSupport.h"

namespace {

using Tab = AppMainTab;

class TabsModelTest : public mainwindowtest::MainWindowTest {
protected:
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

    unseen.set(3);
    model.selectTab(Tab::Notifications);
    model.selectTab(Tab::Notifications);
    EXPECT_EQ(told, std::vector<std::string>{"2 over 0 after 1"});
    EXPECT_EQ(events("app_view_notification_center"),
              std::vector<std::string>{R"({"pending_notifications":3})"});
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Notifications);

    model.selectTab(Tab::SetupOtherDevices);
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

    center.post(appShowControllerNotification, Tab::Profile);
    center.post(appShowControllerNotification, Tab::ReferFriend);
    EXPECT_EQ(told, (std::vector<Tab>{Tab::Profile, Tab::ReferFriend}));
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::ReferFriend);
}

TEST_F(TabsModelTest, ARawValueOutsideTheTabsIsNoTab) {
    for (std::int64_t raw = 0; raw < 7; ++raw)
        EXPECT_EQ(appMainTab(raw).value_or(Tab::Dashboard), static_cast<Tab>(raw));
    for (std::int64_t raw : {-1, 7, 99})
        EXPECT_FALSE(appMainTab(raw).has_value()) << raw;
}

TEST_F(TabsModelTest, TheBadgeFollowsTheStoreOnTheTabAndTheLauncherEntry) {
    unseen.set(2);
    TabsModel model(unseen); // counted when made
    struct Row {
        std::int64_t unseen;
        std::optional<std::string> label;
    };
    const Row rows[] = {{2, "2"}, {0, std::nullopt}, {1, "1"}, {12, "12"}, {150, "150"},
                        {0, std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.unseen);
        unseen.set(row.unseen);
        EXPECT_EQ(model.notificationsCount.get(), row.unseen);
        EXPECT_EQ(dockTile->badgeLabel(), row.label); // never "0"
    }
}

TEST_F(TabsModelTest, SigningOutClearsBothBadgesAndSigningInOrSwitchingAccountsRecounts) {
    unseen.set(5);
    TabsModel model(unseen);
    signIn("velmora-demo");
    EXPECT_EQ(dockTile->badgeLabel(), "5");

    signOut();
    EXPECT_EQ(model.notificationsCount.get(), 0);
    EXPECT_EQ(dockTile->badgeLabel(), std::nullopt);

    signIn("velmora-second"); // the store has the count for the account by now
    EXPECT_EQ(model.notificationsCount.get(), 5);
    EXPECT_EQ(dockTile->badgeLabel(), "5");

    // An account switch takes the count afresh, whatever the badge showed.
    model.setBadge(0);
    platform::NotificationCenter::defaultCenter().post(vpnAccountDidChangeNotification);
    EXPECT_EQ(model.notificationsCount.get(), 5);
}

TEST_F(TabsModelTest, NoticesFromAnotherThreadAreHandledOnTheMainQueue) {
    TabsModel model(unseen);
    std::thread([] {
        platform::NotificationCenter::defaultCenter().post(appShowControllerNotification,
                                                           Tab::Support);
    }).join();
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Dashboard);
    executor->runUntilIdle();
    EXPECT_EQ(model.currentlySelectedTab.get(), Tab::Support);
}

} // namespace
