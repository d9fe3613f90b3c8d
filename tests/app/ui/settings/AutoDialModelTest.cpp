#include "app/ui/settings/AutoDialModel.h"
#include "app/ui/settings/ConnectionAlert.h"
#include "tests/app/ui/settings/CatalogueTestSupport.h"

using namespace alerttest;
using namespace std::chrono_literals;

namespace {

class AutoDialModelTest : public CatalogueTest {
protected:
    // The kill-switch alert with a running countdown, as the dashboard shows it.
    std::shared_ptr<AutoDialModel> showAlertWithCountdown() {
        auto countdown = std::make_shared<AutoDialModel>(zeph);
        countdown->awake();
        ConnectionAlert().showKillSwitchUnableToConnect(countdown, AppPreferences(),
                                                        EventTracker());
        return countdown;
    }

    static std::string counter(int count) { return AutoDialModel::counterMessage(count); }
};

TEST_F(AutoDialModelTest, TenTicksEndInExactlyOneReconnectWithoutTheInternetCheck) {
    AppPreferences().setOnGoingConnectionId("previous");
    const auto countdown = showAlertWithCountdown();
    EXPECT_EQ(countdown->message.get(), counter(10));
    EXPECT_EQ(counter(9), Localization::localizedFormat("alert.iks.UTC.counter.message %@", {"9"}));
    EXPECT_NE(counter(9).find('9'), std::string::npos);

    std::vector<std::string> shown;
    const auto observation =
        countdown->message.observe([&](const std::string& text) { shown.push_back(text); });
    for (int second = 1; second <= 9; ++second)
        executor->advance(1s);
    std::vector<std::string> expected;
    for (int count = 9; count >= 1; --count)
        expected.push_back(counter(count));
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(presenter->last().response); // the alert stays until the tenth tick
    EXPECT_TRUE(zeph->calls.empty());

    executor->advance(1s); // the tenth tick
    EXPECT_EQ(presenter->last().response, AlertResponse::stop);
    EXPECT_FALSE(countdown->timer->isValid());
    EXPECT_EQ(zeph->calls,
              (std::vector<std::string>{"setDoCheckInternetConnectivity false", "reconnectVPN"}));
    const auto connectionId = AppPreferences().onGoingConnectionId();
    ASSERT_TRUE(connectionId);
    EXPECT_NE(*connectionId, "previous");
    EXPECT_GT(std::stod(*connectionId), 8e8); // seconds since 2001: the late 2020s and on

    executor->advance(30s);
    EXPECT_EQ(zeph->calls.size(), 2u);
    EXPECT_EQ(shown.size(), 9u);
    EXPECT_TRUE(tracking->events().empty());
}

TEST_F(AutoDialModelTest, AButtonAnswerStopsTheCountdown) {
    for (int response : {AlertResponse::firstButton, AlertResponse::secondButton}) {
        SCOPED_TRACE(response);
        zeph->calls.clear();
        const auto countdown = showAlertWithCountdown();
        executor->advance(4s);
        presenter->press(response);
        executor->advance(20s);
        EXPECT_EQ(countdown->start, 6);
        EXPECT_EQ(countdown->message.get(), counter(6));
        EXPECT_TRUE(zeph->calls.empty()); // the countdown made no reconnect
    }
}

// A connection that came up, or is on its way, while the countdown ran (the user connected, the
// network came back after wake) is not dialled over: the alert closes and that is all.
TEST_F(AutoDialModelTest, TheLastTickDoesNotDialOverALiveConnection) {
    for (const auto status :
         {zephsdk::ZephVPNState::connecting, zephsdk::ZephVPNState::connected}) {
        SCOPED_TRACE(static_cast<int>(status));
        zeph->calls.clear();
        zeph->status = zephsdk::ZephVPNState::disconnected;
        const auto countdown = showAlertWithCountdown();
        executor->advance(5s);
        zeph->status = status;
        executor->advance(5s);
        EXPECT_EQ(presenter->last().response, AlertResponse::stop);
        EXPECT_TRUE(zeph->calls.empty());
    }
}

TEST_F(AutoDialModelTest, WithoutAnAlertOnTheFirstWindowTheLastTickOnlyStops) {
    // A countdown whose alert is not shown (another sheet is attached, or none at all).
    presenter->attachWindowSheet(WindowId{1}, {});
    auto countdown = std::make_shared<AutoDialModel>(zeph);
    countdown->awake();
    executor->advance(10s);
    EXPECT_FALSE(countdown->timer->isValid());
    EXPECT_EQ(presenter->attachedSheet(WindowId{1}), SheetHost::SheetKind::Window);
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_FALSE(AppPreferences().onGoingConnectionId());

    presenter->windowList.clear();
    countdown = std::make_shared<AutoDialModel>(zeph);
    countdown->awake();
    executor->advance(10s);
    EXPECT_FALSE(countdown->timer->isValid());
    EXPECT_TRUE(zeph->calls.empty());
}

} // namespace
