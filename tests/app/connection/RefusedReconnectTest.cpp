// A refused automatic reconnect reaches the user: after a dropped connection and after wake, each
// account refusal shows its account alert on the dashboard's state model, and while the kill
// switch holds the alert says so and can switch it off. It holds only where the helper carried
// out the connection's switch-on.

#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/account/AppDelegate.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/ui/main/ConnectionStateModel.h"
#include "app/ui/settings/AlertSupport.h"

#include <algorithm>

using namespace connectiontest;

namespace {

struct Refusal {
    const char* name;
    std::function<void(ConnectionTest&)> refuse; // makes the account's checks refuse
    const char* title;                           // the alert's title key
};

// The dashboard's state model with its notices, the alerts as a recorder, and the application
// delegate for wake.
class RefusedReconnectTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        presenter = RecordingAlertPresenter::installForTesting();
        startEngine();
        executor->advance(300ms);
        alertsupport::install({[this] { zeph->disableKillSwitch(); }});
        stateModel = std::make_unique<ConnectionStateModel>();
        stateModel->notify = [this](const std::string& message) { notices.push_back(message); };
        delegate = AppDelegate::create(
            {.makeZeph = [this]() -> std::shared_ptr<ZephControl> { return zeph; },
             .executor = executor});
        preservedPreferences.setAutoConnectFromSleep(true);
    }
    void TearDown() override {
        delegate.reset();
        stateModel.reset();
        alertsupport::install({});
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        ConnectionTest::TearDown();
    }

    // The alerts shown since the last call, by title.
    Lines newAlerts() {
        Lines titles;
        for (; seen < presenter->presented.size(); ++seen)
            titles.push_back(presenter->presented[seen].alert.messageText);
        return titles;
    }
    // The last alert says that the kill switch keeps blocking traffic, and offers to switch it
    // off with its last button.
    bool notesTheKillSwitch() const {
        if (presenter->presented.empty())
            return false;
        const auto& alert = presenter->last().alert;
        return alert.informativeText.ends_with("\n\nalert.iks.refused.message") &&
               !alert.buttons.empty() && alert.buttons.back() == "alert.iks.UTC.button.two";
    }
    void wake() {
        delegate->macDidWake();
        executor->runUntilIdle();
    }

    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::unique_ptr<ConnectionStateModel> stateModel;
    std::shared_ptr<AppDelegate> delegate;
    Lines notices;
    std::size_t seen = 0;
};

class RefusedReconnect : public RefusedReconnectTest,
                         public testing::WithParamInterface<std::tuple<Refusal, bool>> {};

TEST_P(RefusedReconnect, ShowsTheAccountAlertAfterADropAndAfterWake) {
    const auto& [refusal, killSwitch] = GetParam();
    preservedPreferences.setEnableIKS(killSwitch);
    connectToGermanyThatDrops();
    refusal.refuse(*this);
    executor->runUntilIdle();
    notices.clear();
    // A password changed elsewhere is told at once (the cloud's flag); closed here, so the
    // refusal's own alert shows below.
    if (!newAlerts().empty())
        presenter->press(AlertResponse::secondButton);

    // The connection drops; the automatic reconnect is refused and the user is told why.
    executor->advance(5s);
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(newAlerts(), Lines{refusal.title});
    EXPECT_EQ(notesTheKillSwitch(), killSwitch);
    EXPECT_EQ(notices, Lines{killSwitch ? "zeph.disconnected-notification.kill-switch.message"
                                        : "zeph.disconnected-notification.message"});
    EXPECT_TRUE(presenter->last().onMainExecutor);
    EXPECT_EQ(firewall->take(), killSwitch ? Lines{"enable"} : Lines{});

    // Still shown: a wake's refusal adds no second password-changed alert. Closed, it shows
    // again after the next wake; the wake told no disconnect (nothing was connected).
    const bool passwordChanged = std::string(refusal.title) == "alert.password.changed.title";
    wake();
    EXPECT_EQ(newAlerts().size(), passwordChanged ? 0u : 1u);
    presenter->press(AlertResponse::secondButton);
    if (passwordChanged) {
        wake();
        EXPECT_EQ(newAlerts(), Lines{refusal.title});
    }
    EXPECT_EQ(presenter->last().alert.messageText, refusal.title);
    EXPECT_EQ(notesTheKillSwitch(), killSwitch);
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    if (!killSwitch)
        return;

    // Resume Internet switches the kill switch off; the next refusal says nothing of it.
    presenter->press(
        static_cast<int>(AlertResponse::firstButton + presenter->last().alert.buttons.size() - 1));
    EXPECT_EQ(firewall->take(), Lines{"disable"});
    const auto resumed = lastEvent("app_resume_internet_iks");
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->properties.value("selected_interface", ""), "List");
    wake();
    EXPECT_EQ(newAlerts(), Lines{refusal.title});
    EXPECT_FALSE(notesTheKillSwitch());
}

const Refusal refusals[] = {
    {"AccountExpired", [](ConnectionTest& t) { t.user.setStatus(User::Status::Expired); },
     "user.expire.popup.title"},
    {"AccountDisabled", [](ConnectionTest& t) { t.user.setStatus(User::Status::Disabled); },
     "user.disable.popup.title"},
    {"PasswordChanged", [](ConnectionTest& t) { t.preservedPreferences.setPasswordChanged(true); },
     "alert.password.changed.title"},
};

INSTANTIATE_TEST_SUITE_P(AccountRefusals, RefusedReconnect,
                         testing::Combine(testing::ValuesIn(refusals), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<Refusal, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithTheKillSwitch" : "");
                         });

} // namespace

namespace {

// How the helper answers the switch-on of the connection that drops.
struct SwitchOn {
    const char* name;
    std::function<void(FakeFirewall&)> helper;
    bool settingAfter; // the kill-switch setting once the helper's answer is judged
    bool holds;        // what the user is told: the kill switch blocks traffic
};

class SwitchOnAnswered : public RefusedReconnectTest,
                         public testing::WithParamInterface<SwitchOn> {};

// A drop whose reconnect is refused: the disconnect notice, the refused reconnect's alert and the
// blocked-internet event say that the kill switch blocks traffic only where the helper carried
// out the connection's switch-on and the setting is still on.
TEST_P(SwitchOnAnswered, TheKillSwitchIsToldToBlockOnlyWhenItsSwitchOnWasCarriedOut) {
    const SwitchOn& switchOn = GetParam();
    preservedPreferences.setEnableIKS(true);
    switchOn.helper(*firewall);
    connectToGermanyThatDrops();
    user.setStatus(User::Status::Expired);
    executor->runUntilIdle();
    EXPECT_EQ(preservedPreferences.enableIKS(), switchOn.settingAfter);
    notices.clear();

    executor->advance(5s);
    executor->runUntilIdle();
    EXPECT_EQ(engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    EXPECT_EQ(notices, Lines{switchOn.holds ? "zeph.disconnected-notification.kill-switch.message"
                                            : "zeph.disconnected-notification.message"});
    EXPECT_EQ(newAlerts(), Lines{"user.expire.popup.title"});
    EXPECT_EQ(notesTheKillSwitch(), switchOn.holds);
    EXPECT_EQ(std::ranges::count(eventNames(), "app_block_internet_iks"), switchOn.holds ? 1 : 0);
}

const SwitchOn switchOns[] = {
    {"Refused", [](FakeFirewall& f) { f.refusal = zephhelper::Unanswered::notMember; }, false,
     false},
    {"FailureAnswer", [](FakeFirewall& f) { f.answer = false; }, false, false},
    // Unanswered past its deadline: the state is unknown and the setting stays the user's choice.
    {"NeverAnswered", [](FakeFirewall& f) { f.silent = true; }, true, false},
    // No helper installed: the state answer finds none loaded.
    {"NoHelper",
     [](FakeFirewall& f) {
         f.refusal = zephhelper::Unanswered::unreachable;
         f.queryAnswer = false;
     },
     false, false},
    {"Succeeded", [](FakeFirewall&) {}, true, true},
};

INSTANTIATE_TEST_SUITE_P(Answers, SwitchOnAnswered, testing::ValuesIn(switchOns),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
