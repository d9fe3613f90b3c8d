/*
 * Drives an AppMainModel through sign-ins, sign-outs, view appearances and posted connection
 * states, then reads the selected tab, the pages reported through showPage, the tracked events and
 * the status items made. A first-login flag links several cases: it is spent either by a sign-in
 * the model sees or by the view appearing after one it missed, and spending it picks the landing
 * tab by test group and sends the activation event. The status item lasts from an appearance or
 * sign-in until sign-out.
 */
#include "app/core/PreservedPreferences.h"
#include "app/ui/main/AppMainModel.h"
#include "app/ui/main/StatusMenu.h"
#include "tests/app/ui/main/MainWindowTestSupport.h"

namespace {

using Tab = AppMainTab;

class AppMainModelTest : public mainwindowtest::MainWindowTest {
protected:
    std::unique_ptr<AppMainModel> makeModel() {
        // The factory reads zeph when the model asks for it, so a test can set it to null
        // beforehand. The counter shows how often the model asked.
        auto model = std::make_unique<AppMainModel>(unseen, [this] {
            ++zephsMade;
            return zeph;
        });
        model->showPage = [this](Tab tab) { pages.push_back(tab); };
        return model;
    }

    // Has to run before the sign-in, because the landing page is chosen from this value. The key
    // is the username followed by ".userTestGroup".
    void setGroup(const std::string& vpnUsername, const std::string& group) {
        defaults().set(vpnUsername + ".userTestGroup", group);
    }

    platform::Observable<std::int64_t> unseen{0};
    std::vector<Tab> pages;
    int zephsMade = 0;
};

TEST_F(AppMainModelTest, TheFirstSignInOfAnAccountLandsOnItsGroupsPageOnce) {
    struct Row {
        const char* group;
        Tab landing;
    };
    for (const Row row : {Row{"GroupA", Tab::Dashboard}, Row{"GroupB", Tab::Locations}}) {
        SCOPED_TRACE(row.group);
        const std::string account = std::string("first-") + row.group;
        setGroup(account, row.group);
        auto model = makeModel();
        // Starting from Support makes the landing a visible change for both rows, including the
        // one that ends on the dashboard.
        model->tabs().selectTab(Tab::Support);
        // From here on the events count for this row alone, which is why the second sign-in can
        // still expect a total of one.
        tracking->sent.clear();

        signIn(account);
        EXPECT_EQ(model->tabs().currentlySelectedTab.get(), row.landing);
        EXPECT_EQ(pages.back(), row.landing);
        EXPECT_EQ(events("app_test_activation_time"),
                  std::vector<std::string>{std::string(R"({"user_type":")") + row.group + "\"}"});

        // The next sign-in of the same account lands on the dashboard and sends nothing.
        model->tabs().selectTab(Tab::Profile);
        signOut();
        // Signing out itself returns to the dashboard, so Profile is selected again to show that
        // the sign-in moves the tab too.
        model->tabs().selectTab(Tab::Profile);
        signIn(account);
        EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Dashboard);
        EXPECT_EQ(events("app_test_activation_time").size(), 1u);
    }
}

TEST_F(AppMainModelTest, TheFlagIsSpentWhenTheViewFirstAppearsAfterASignInItDidNotSee) {
    setGroup("late-view", "GroupB");
    signIn("late-view"); // before the main window exists
    auto model = makeModel();
    // Building the model does not spend the flag; the first appearance does.
    EXPECT_TRUE(events("app_test_activation_time").empty());

    model->viewDidAppear();
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Locations);
    EXPECT_EQ(events("app_test_activation_time").size(), 1u);

    // Appearing again changes nothing; nobody else gets the flag either.
    model->tabs().selectTab(Tab::Support);
    model->viewDidAppear();
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Support);
    EXPECT_EQ(events("app_test_activation_time").size(), 1u);
    EXPECT_FALSE(PreservedPreferences().firstLogin());
}

TEST_F(AppMainModelTest, AViewAppearingAfterTheSignInItHandledKeepsTheLanding) {
    setGroup("seen", "GroupB");
    auto model = makeModel();
    signIn("seen");
    // The sign-in already spent the flag, so this appearance must neither move Locations back to
    // the dashboard nor send a second event.
    model->viewDidAppear();
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Locations);
    EXPECT_EQ(events("app_test_activation_time").size(), 1u);
}

TEST_F(AppMainModelTest, AConnectionAttemptBringsTheDashboardForward) {
    auto model = makeModel();
    model->tabs().selectTab(Tab::Profile);
    for (const auto state :
         {ZephConnectionState::Connected, ZephConnectionState::Redialing,
          ZephConnectionState::Disconnected, ZephConnectionState::Disconnecting,
          ZephConnectionState::DialFailed, ZephConnectionState::UnableToAccessInternet})
        postState(state);
    postObject(std::int64_t{1}); // not a state: ignored
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Profile);

    postState(ZephConnectionState::Connecting); // from the engine's thread
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Dashboard);
    // Profile comes from selectTab and Dashboard from Connecting. Had one of the six other states
    // moved the tab, an extra entry would stand between them.
    EXPECT_EQ(pages, (std::vector<Tab>{Tab::Profile, Tab::Dashboard}));
}

TEST_F(AppMainModelTest, TheStatusItemLivesFromTheFirstAppearanceOrSignInUntilSignOut) {
    signIn("velmora-demo");
    auto model = makeModel();
    EXPECT_EQ(model->statusMenu(), nullptr);

    model->viewDidAppear();
    model->viewDidAppear();
    ASSERT_NE(model->statusMenu(), nullptr);
    EXPECT_EQ(statusBar->items.size(), 1u);
    EXPECT_EQ(statusBar->last()->image(), "StatusMenuDisconnected");
    // Two appearances make one item and ask for the engine object once.
    EXPECT_EQ(zephsMade, 1);

    model->tabs().selectTab(Tab::Profile);
    signOut();
    EXPECT_EQ(model->statusMenu(), nullptr);
    EXPECT_EQ(statusBar->liveItems(), 0u);
    EXPECT_EQ(model->tabs().currentlySelectedTab.get(), Tab::Dashboard);

    signIn("velmora-demo");
    ASSERT_NE(model->statusMenu(), nullptr);
    // The items list also keeps removed ones, so it grows to 2 here while liveItems stays at 1.
    EXPECT_EQ(statusBar->items.size(), 2u); // a new one
    EXPECT_EQ(statusBar->liveItems(), 1u);
    signIn("velmora-demo"); // an existing one is kept
    EXPECT_EQ(statusBar->items.size(), 2u);
}

TEST_F(AppMainModelTest, WithoutAVpnEngineTheStatusItemStillOffersItsMenu) {
    // Must precede the first appearance, when the model asks the factory for its engine object.
    zeph = nullptr;
    auto model = makeModel();
    model->viewDidAppear();
    statusBar->last()->click(StatusItem::MouseButton::Left);
    EXPECT_EQ(statusBar->last()->lastMenuTitles(),
              (std::vector<std::string>{"Connect", "Open Velmora", "Quit Velmora"}));
    statusBar->last()->choose(0); // nothing to connect with
    statusBar->last()->click(StatusItem::MouseButton::Left);
    statusBar->last()->choose(1);
    EXPECT_EQ(application->calls, std::vector<std::string>{"activate"});
}

} // namespace
