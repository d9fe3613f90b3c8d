/*
 * Tests two parts of the dashboard that follow connection notices: the fading waves and the banner
 * for referring a friend. The fade rule is first checked as a plain function of state and current
 * alpha, then through the model, which reads alpha from one callback and hands its target to
 * another. The banner tests cover when it is hidden, its text, and the events and tab notice a
 * click produces. Notices are posted from a second thread, and the helpers run the main queue
 * before a test looks at the result.
 */
#include "app/core/AppMainTab.h"
#include "app/ui/main/DashboardWavesModel.h"
#include "app/ui/main/ReferAFriendMessageModel.h"
#include "tests/app/ui/main/PanelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using S = ZephConnectionState;
using Fade = DashboardWavesModel::Fade;

TEST(DashboardWavesTable, ConnectingFadesInOnlyFromZeroAndOtherStatesFadeOut) {
    struct Case {
        S state;
        double alpha;
        Fade fade;
    };
    // Connecting fades in only from exactly 0: even 1e-9 gives None, so there is no tolerance.
    // Redialing gives None at both ends. The remaining states give Out whatever the alpha, as
    // Connected at 0.0 shows.
    const std::vector<Case> cases = {
        {S::Connecting, 0.0, Fade::In},    {S::Connecting, 0.4, Fade::None},
        {S::Connecting, 1.0, Fade::None},  {S::Connecting, 1e-9, Fade::None},
        {S::Redialing, 0.0, Fade::None},   {S::Redialing, 1.0, Fade::None},
        {S::Connected, 1.0, Fade::Out},    {S::Connected, 0.0, Fade::Out},
        {S::Disconnected, 0.3, Fade::Out}, {S::Disconnecting, 1.0, Fade::Out},
        {S::DialFailed, 1.0, Fade::Out},   {S::UnableToAccessInternet, 1.0, Fade::Out},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DashboardWavesModel::fadeFor(c.state, c.alpha), c.fade)
            << static_cast<int>(c.state) << " at " << c.alpha;
}

class WavesAndBannerTest : public paneltest::PanelTest {};

TEST_F(WavesAndBannerTest, TheWavesFadeInOnceForConnectingRedialingConnecting) {
    double alpha = 0.0;
    std::vector<double> fades;
    // The callbacks refer to alpha and fades, which are declared first and so outlive the model.
    DashboardWavesModel waves([&] { return alpha; },
                              [&](double target) {
                                  fades.push_back(target);
                                  alpha = target; // the fade has run by the next state
                              });
    postState(S::Connecting);
    postState(S::Redialing);
    postState(S::Connecting);
    // Only the first notice fades, from 0 to 1. Redialing does nothing, and the second Connecting
    // finds alpha at 1.
    EXPECT_EQ(fades, std::vector<double>{1.0});

    postState(S::Connected);
    // Connected asked for 0 and the callback set alpha to it at once, so the value is put back to
    // halfway. Connecting then starts no fade, and the list ends with 0.0.
    alpha = 0.5; // a fade-out still running
    postState(S::Connecting);
    EXPECT_EQ(fades, (std::vector<double>{1.0, 0.0}));
    postFromEngine(ZephStateNotice::notificationName, std::string("not an info"));
    EXPECT_EQ(fades.size(), 2u);
}

TEST_F(WavesAndBannerTest, TheBannerFollowsTheStateAndTheDetailPanelLastOneWins) {
    ReferAFriendMessageModel banner;
    // Builds the message; without it the text checked next would not be there.
    banner.viewDidLoad();
    ASSERT_TRUE(banner.message.get());
    EXPECT_EQ(banner.message.get()->string(), t("dashboard.refer.a.friend.message") + " " +
                                                  t("dashboard.refer.a.friend.button.text"));
    EXPECT_FALSE(banner.hide.get());

    struct Step {
        const char* what;
        // A raw ZephConnectionState value, cast back in the loop.
        int state; // -1: the detail panel notice
        bool detailOpen;
        bool hidden;
    };
    // The steps build on each other, and a row that "keeps" expects the value the row before it
    // left. State and panel are not combined: the latest notice that decides wins. So Connected
    // shows the banner while the panel is still open, and opening the panel again hides it.
    const std::vector<Step> steps = {
        {"connecting hides", 1, false, true},
        {"redialing keeps", 2, false, true},
        {"connected shows", 0, false, false},
        {"the detail panel opens", -1, true, true},
        {"unable to reach the internet keeps", 6, false, true},
        {"disconnecting keeps", 4, false, true},
        {"connected shows though the panel is open", 0, false, false},
        {"the panel opens again", -1, true, true},
        {"the panel closes", -1, false, false},
        {"connecting", 1, false, true},
        {"dial failed shows", 5, false, false},
        {"connecting", 1, false, true},
        {"disconnected shows", 3, false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.state < 0)
            postFromEngine(ReferAFriendMessageModel::connectionDetailOpenNotification,
                           step.detailOpen);
        else
            postState(static_cast<S>(step.state));
        EXPECT_EQ(banner.hide.get(), step.hidden);
    }
    // The banner is showing after the last step, so it would vanish if "1" or 1 were taken as
    // true.
    postFromEngine(ReferAFriendMessageModel::connectionDetailOpenNotification, std::string("1"));
    postFromEngine(ReferAFriendMessageModel::connectionDetailOpenNotification, 1);
    EXPECT_FALSE(banner.hide.get()) << "only a Bool object counts";
}

TEST_F(WavesAndBannerTest, ShowingAndClickingTheBannerRecordTheirEventsAndTheClickOpensTheTab) {
    ReferAFriendMessageModel banner;
    std::vector<std::string> order;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        appShowControllerNotification, [&](const platform::Notification& notification) {
            // A payload of another type would show up as "?" in the recorded text.
            const auto* tab = notification.objectAs<AppMainTab>();
            order.push_back(std::string("show tab ") +
                            (tab ? std::to_string(static_cast<int>(*tab)) : "?") + " after " +
                            std::to_string(tracking->events().size()) + " events");
        });

    // This first appearance is recorded too, which makes two view events in all.
    banner.viewWillAppear(); // before the text is built: an empty body
    banner.viewDidLoad();
    banner.viewWillAppear();
    banner.messageClicked();
    // Two views and the click make three events, so the click was recorded before the notice to
    // open tab 5 went out.
    EXPECT_EQ(order, std::vector<std::string>{"show tab 5 after 3 events"});

    const auto body =
        t("dashboard.refer.a.friend.message") + " " + t("dashboard.refer.a.friend.button.text");
    const auto button = t("dashboard.refer.a.friend.button.text");
    platform::json::Json view = {{"title", ""},
                                 {"type", "banner"},
                                 {"body", body},
                                 {"cta_clicked", "primary"},
                                 {"cta_primary_action", "open-screen"},
                                 {"cta_primary_destination", "refer-a-friend"},
                                 {"cta_primary_title", button},
                                 {"origin", "local"}};
    // The click event carries the same fields as the view, plus an empty category.
    auto click = view;
    click["category"] = "";
    // Before viewDidLoad only the body is empty; the button title is already in the event.
    auto empty = view;
    empty["body"] = "";
    EXPECT_EQ(events("app_view_notification"), (std::vector<platform::json::Json>{empty, view}));
    EXPECT_EQ(events("app_click_notification"), std::vector<platform::json::Json>{click});
}

} // namespace
