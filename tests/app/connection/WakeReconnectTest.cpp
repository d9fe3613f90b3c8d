// The reconnect after wake as the user meets it. The connection dropped as the computer went to
// sleep (the kill switch, when on, left holding) and the network went with it; then logind says
// the computer woke, with the network back already, back a little later, or back only after the
// wait. Or the program was started anew and not connected before the sleep: the engine has the
// last connection of an earlier run of the account, or none. The real facade, engine delegate,
// application delegate and dashboard models run over the simulated engine, whose dials fail while
// the network is away.

#include "tests/app/connection/ConnectionTestSupport.h"

#include "app/account/AppDelegate.h"
#include "app/account/WakeReconnect.h"
#include "app/connection/AutoDialPrompt.h"
#include "app/connection/KillSwitch.h"
#include "app/core/RecordingAlertPresenter.h"
#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/main/ConnectionStateModel.h"
#include "app/ui/main/NotificationBarModel.h"
#include "app/ui/settings/AutoDialModel.h"
#include "frameworks/ZephSDK/ZephCredential.h"

#include <algorithm>

using namespace connectiontest;

namespace {

enum class Network { up, backInTime, backTooLate };
// Where the last connection comes from: this run's connection that dropped at sleep, or a run of
// the program before this one (which started signed in and did not connect), or nowhere.
enum class Last { droppedAtSleep, earlierRun, none };

struct Row {
    const char* name;
    Last last;
    Network network;
    bool killSwitch;
    bool expired;
    // What the wake brings.
    int dials;
    bool connected;
    Lines alerts;
    // The message on the dashboard's bar once the wake's dial has ended ("" for none).
    std::string bar;
    // The stored VPN password is gone (the engine holds no credentials).
    bool passwordGone = false;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// The kill switch's countdown prompt as a recorder of its offers.
class RecordingPrompt : public AutoDialPrompt {
public:
    void show(bool firewallEnabled) override {
        if (firewallEnabled)
            ++offers;
    }
    int offers = 0;
};

class WakeTest : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        networking->startListening(); // reachability announced, as the program does
        presenter = RecordingAlertPresenter::installForTesting();
        AutoDialPrompt::install(prompt);
        startEngine();
        executor->advance(300ms);
        makeModels();
        preservedPreferences.setAutoConnectFromSleep(true);
        // The drop at sleep leaves the connection down.
        preservedPreferences.setAutoReconnectOnConnectionDrop(false);
    }
    void TearDown() override {
        delegate.reset();
        stateModel.reset();
        components.reset();
        bar.reset();
        AutoDialPrompt::install(nullptr);
        AlertPresenter::install(nullptr);
        SheetHost::install(nullptr);
        KillSwitch::resetForTesting();
        ConnectionTest::TearDown();
    }

    // The dashboard's models and the application delegate over the engine.
    void makeModels() {
        bar = std::make_unique<NotificationBarModel>();
        components = std::make_unique<ConnectionComponentsModel>(zeph, EventTracker());
        stateModel = std::make_unique<ConnectionStateModel>();
        stateModel->notify = [](const std::string&) {};
        delegate = AppDelegate::create(
            {.makeZeph = [this]() -> std::shared_ptr<ZephControl> { return zeph; },
             .executor = executor});
    }
    // The program ends and starts again, signed in, with the settings and files it had.
    void restart() {
        delegate.reset();
        stateModel.reset();
        components.reset();
        bar.reset();
        zeph.reset();
        engine.reset();
        executor->runUntilIdle();
        startEngine();
        executor->advance(300ms);
        makeModels();
    }

    std::string barShown() const {
        return bar->hidden.get() || !bar->notificationShowing ? "" : bar->notificationShowing->id;
    }
    // The account alerts by title, a kill switch's note marked; then the countdown's offers.
    Lines alerts() const {
        Lines shown;
        for (const auto& alert : presenter->presented)
            shown.push_back(alert.alert.messageText +
                            (alert.alert.informativeText.ends_with("alert.iks.refused.message")
                                 ? " (kill switch holds)"
                                 : ""));
        for (int offer = 0; offer < prompt->offers; ++offer)
            shown.push_back("kill switch countdown");
        return shown;
    }
    // Lets the dial under way end, failed or connected, whichever protocols it tries.
    void dialEnds() { executor->advance(findTime + 5 * dialTime); }
    // While the network is away every dial fails; once it is back they succeed.
    void networkAway() {
        for (int dial = 0; dial < 8; ++dial)
            engine->testControl().failNextDial(5030);
    }
    void networkBack() {
        while (engine->testControl().takeDialScript()) {
        }
        setReachable(true);
        executor->runUntilIdle();
    }

    std::shared_ptr<RecordingAlertPresenter> presenter;
    std::shared_ptr<RecordingPrompt> prompt = std::make_shared<RecordingPrompt>();
    std::unique_ptr<NotificationBarModel> bar;
    std::unique_ptr<ConnectionComponentsModel> components;
    std::unique_ptr<ConnectionStateModel> stateModel;
    std::shared_ptr<AppDelegate> delegate;
};

// Going to sleep: the connection drops, then the network goes.
void goToSleep(WakeTest& test) {
    test.connectToGermanyThatDrops();
    test.executor->advance(5s);
    ASSERT_EQ(test.engine->getCurrentVPNStatus(), zephsdk::ZephVPNState::disconnected);
    test.setReachable(false);
    test.executor->runUntilIdle();
}

class WakeTable : public WakeTest, public testing::WithParamInterface<Row> {};

TEST_P(WakeTable, DialsOnceMoreWhenTheNetworkComesBackInTime) {
    const Row& row = GetParam();
    preservedPreferences.setEnableIKS(row.killSwitch);
    firewall->queryAnswer = row.killSwitch;

    if (row.last == Last::droppedAtSleep) {
        ASSERT_NO_FATAL_FAILURE(goToSleep(*this));
        ASSERT_EQ(barShown(), ConnectionComponentsModel::noInternetId);
    } else {
        if (row.last == Last::earlierRun) {
            connectToGermany();
            runUntilConnected();
            zeph->disconnectVPN();
            executor->advance(disconnectTime);
            // A manual disconnect may draw the feedback prompt: it belongs to that run.
            presenter->presented.clear();
        }
        restart();
        ASSERT_EQ(engine->hasLastConnection(), row.last == Last::earlierRun);
    }
    if (row.expired)
        user.setStatus(User::Status::Expired);
    if (row.passwordGone) {
        // The account without its password: its last connection stays.
        user.setVpnPassword(std::nullopt);
        engine->setZephCredential(zephsdk::ZephCredential::initWithUsername("vpnuser", ""));
    }
    if (row.network == Network::up) {
        setReachable(true);
        executor->runUntilIdle();
    } else {
        networkAway();
    }
    recorder->takeStates();
    firewall->take();

    delegate->macDidWake();
    dialEnds();
    EXPECT_EQ(barShown(), row.bar);
    if (row.network == Network::backInTime)
        executor->advance(20s);
    else if (row.network == Network::backTooLate)
        executor->advance(WakeReconnect::networkWait);
    networkBack();
    dialEnds();

    const Lines states = recorder->takeStates();
    EXPECT_EQ(std::ranges::count(states, "Connecting - - '' '' ''"), row.dials)
        << testing::PrintToString(states);
    // Nothing ended: a refusal or a failed dial is no disconnect.
    EXPECT_EQ(std::ranges::count_if(
                  states, [](const std::string& s) { return s.starts_with("Disconnected"); }),
              0);
    EXPECT_EQ(engine->getCurrentVPNStatus() == zephsdk::ZephVPNState::connected, row.connected);
    EXPECT_EQ(alerts(), row.alerts);
    Lines switched;
    std::ranges::copy_if(firewall->take(), std::back_inserter(switched),
                         [](const std::string& call) { return call == "enable"; });
    EXPECT_EQ(switched, row.killSwitch && row.connected ? Lines{"enable"} : Lines{});
}

const std::string expired = "user.expire.popup.title";
const std::string expiredHeld = expired + " (kill switch holds)";
const std::string utc = ConnectionComponentsModel::utcId;
const std::string noInternet = ConnectionComponentsModel::noInternetId;
const std::string countdown = "kill switch countdown";
const std::string signInAgain = ConnectionComponentsModel::credentialsRequiredId;

const Row rows[] = {
    {"NetworkUp", Last::droppedAtSleep, Network::up, false, false, 1, true, {}, ""},
    {"NetworkUpKillSwitch", Last::droppedAtSleep, Network::up, true, false, 1, true, {}, ""},
    {"NetworkUpExpired", Last::droppedAtSleep, Network::up, false, true, 0, false, {expired}, ""},
    {"NetworkUpKillSwitchExpired",
     Last::droppedAtSleep,
     Network::up,
     true,
     true,
     0,
     false,
     {expiredHeld},
     ""},
    {"BackInTime", Last::droppedAtSleep, Network::backInTime, false, false, 2, true, {}, utc},
    {"BackInTimeKillSwitch",
     Last::droppedAtSleep,
     Network::backInTime,
     true,
     false,
     2,
     true,
     {countdown},
     utc},
    // Refused without a state: the no-internet bar stays.
    {"BackInTimeExpired",
     Last::droppedAtSleep,
     Network::backInTime,
     false,
     true,
     0,
     false,
     {expired},
     noInternet},
    {"BackInTimeKillSwitchExpired",
     Last::droppedAtSleep,
     Network::backInTime,
     true,
     true,
     0,
     false,
     {expiredHeld},
     noInternet},
    {"BackTooLate", Last::droppedAtSleep, Network::backTooLate, false, false, 1, false, {}, utc},
    {"BackTooLateKillSwitch",
     Last::droppedAtSleep,
     Network::backTooLate,
     true,
     false,
     1,
     false,
     {countdown},
     utc},
    {"BackTooLateExpired",
     Last::droppedAtSleep,
     Network::backTooLate,
     false,
     true,
     0,
     false,
     {expired},
     noInternet},
    {"BackTooLateKillSwitchExpired",
     Last::droppedAtSleep,
     Network::backTooLate,
     true,
     true,
     0,
     false,
     {expiredHeld},
     noInternet},
    // Refused by the engine for want of credentials, before any dial: told as such, with no
    // countdown (it would dial into the same refusal) and no second dial.
    {"NetworkUpWithoutThePassword",
     Last::droppedAtSleep,
     Network::up,
     false,
     false,
     0,
     false,
     {},
     signInAgain,
     true},
    {"BackInTimeKillSwitchWithoutThePassword",
     Last::droppedAtSleep,
     Network::backInTime,
     true,
     false,
     0,
     false,
     {},
     signInAgain,
     true},
    // Started anew and not connected: the wake goes back to the earlier run's connection, or,
    // with none, does nothing at all.
    {"FreshRunWithAnEarlierConnection",
     Last::earlierRun,
     Network::up,
     false,
     false,
     1,
     true,
     {},
     ""},
    {"FreshRunWithAnEarlierConnectionKillSwitch",
     Last::earlierRun,
     Network::up,
     true,
     false,
     1,
     true,
     {},
     ""},
    {"FreshRunWithoutAConnection", Last::none, Network::up, false, false, 0, false, {}, ""},
    {"FreshRunWithoutAConnectionExpired", Last::none, Network::up, false, true, 0, false, {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Wake, WakeTable, testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

// The user steps in before the network comes back: the second dial is theirs to make.
struct Intervention {
    const char* name;
    // Before (true) or after the wake's dial has ended.
    bool whileDialling;
    std::function<void(WakeTest&)> act;
    // The attempts after wake, the wake's own included.
    int dials;
};

void PrintTo(const Intervention& intervention, std::ostream* out) {
    *out << intervention.name;
}

class WakeInterrupted : public WakeTest, public testing::WithParamInterface<Intervention> {};

TEST_P(WakeInterrupted, NoSecondDial) {
    const Intervention& intervention = GetParam();
    ASSERT_NO_FATAL_FAILURE(goToSleep(*this));
    networkAway();
    recorder->takeStates();

    delegate->macDidWake();
    executor->advance(findTime);
    if (intervention.whileDialling)
        intervention.act(*this);
    dialEnds();
    if (!intervention.whileDialling)
        intervention.act(*this);
    executor->advance(20s);
    networkBack();
    dialEnds();

    const Lines states = recorder->takeStates();
    EXPECT_EQ(std::ranges::count(states, "Connecting - - '' '' ''"), intervention.dials)
        << testing::PrintToString(states);
}

const Intervention interventions[] = {
    // Refused (no network), but asked for.
    {"UserConnects", false,
     [](WakeTest& t) {
         t.zeph->smartConnect(SelectedInterface::Recommended, ConnectVia::SmartConnect,
                              SelectedInterfaceScreen::Dashboard, ConnectionInitiatedBy::User, true,
                              [](std::optional<platform::Error>) {});
     },
     1},
    // The kill switch's "Reconnect Now".
    {"UserReconnects", false, [](WakeTest& t) { AutoDialModel::reconnect(*t.zeph); }, 2},
    {"UserCancels", true, [](WakeTest& t) { t.zeph->cancelVPN(); }, 1},
    {"SignsOut", false, [](WakeTest& t) { t.user.setLoggedIn(false); }, 1},
    {"TurnsTheSettingOff", false,
     [](WakeTest& t) { t.preservedPreferences.setAutoConnectFromSleep(false); }, 1},
};

INSTANTIATE_TEST_SUITE_P(Wake, WakeInterrupted, testing::ValuesIn(interventions),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
