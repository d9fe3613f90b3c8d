/*
 * Checks the connect button's model through three outlets: the animations it asks for, its
 * observable status text and colour, and the calls it makes on a fake Zeph. The fixture stands in
 * for the animation player, recording each name and holding the completion until a test ends the
 * animation. Connection states are posted as notices, while clicks read the engine's current
 * status. Connect failures come back on another thread and must reach the alert presenter through
 * the main executor.
 */
#include "app/ui/main/ConnectButtonModel.h"

#include "app/connection/Zeph.h"
#include "app/locations/ZephBPC.h"
#include "tests/app/ui/main/DashboardTestSupport.h"

#include <gtest/gtest.h>

namespace {

using State = ZephConnectionState;

class ConnectButtonModelTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // The starting connection id; a model that picks up a running attempt from the engine
        // reports this "0" as the attempt it animated.
        zeph->info.connectionId = "0";
        model = std::make_unique<ConnectButtonModel>(
            zeph, AppPreferences(),
            [this](const std::string& name, bool loop, std::function<void(bool)> completion) {
                // A looping animation is recorded with the suffix " loop", so "connecting_loop
                // loop" means the animation connecting_loop played as a loop.
                played.push_back(name + (loop ? " loop" : ""));
                // Holds the latest completion alone; an animation started over another replaces
                // the earlier callback without running it.
                pending = std::move(completion);
            });
        model->viewDidLoad();
        // Drops the "disconnected loop" that loading plays, so each test sees just its own
        // animations. Its completion stays pending.
        played.clear();
    }
    void TearDown() override {
        // The model goes before the base fixture takes down what it was built on.
        model.reset();
        DashboardTest::TearDown();
    }
    // The animation that plays now runs to its end (or is interrupted).
    void finish(bool finished = true) {
        // The exchange empties pending before the call, because the completion may start the next
        // animation and store a new callback there. Clearing it afterwards would lose that
        // callback.
        if (auto completion = std::exchange(pending, {}))
            completion(finished);
    }

    std::unique_ptr<ConnectButtonModel> model;
    std::vector<std::string> played;
    std::function<void(bool)> pending;
};

TEST_F(ConnectButtonModelTest, TheAnimationSequence) {
    struct Step {
        State state;
        std::optional<std::string> id;
        bool finishPrevious;
        std::vector<std::string> played;
        std::string status;
    };
    const std::vector<Step> steps = {
        {State::Connecting, "1", false, {"connecting_start"}, "vpn.connecting"},
        // The same attempt reported again: no restart; its start runs on into the loop.
        {State::Connecting, "1", true, {"connecting_loop loop"}, "vpn.connecting"},
        {State::Redialing, "1", false, {}, "vpn.connecting"},
        {State::UnableToAccessInternet, "1", false, {}, "vpn.connecting"},
        {State::Connected, "1", false, {"connected_start"}, "vpn.connected"},
        // Disconnected interrupts "connected_start": its loop never follows.
        {State::Disconnected, "1", false, {"connected_to_disconnected"}, "vpn.disconnected"},
        {State::Disconnected, "1", false, {"connected_to_disconnected"}, "vpn.disconnected"},
        // A new attempt, then a failed one: the closing animation follows the last live state.
        {State::Connecting, "2", false, {"connecting_start"}, "vpn.connecting"},
        {State::DialFailed, "2", false, {"connecting_to_disconnected"}, "vpn.disconnected"},
        {State::Disconnected, "2", true, {"disconnected loop", "connecting_to_disconnected"}, "vpn.disconnected"},
        // Absent ids: an absent id after a present one starts, two absent ones do not.
        {State::Connecting, std::nullopt, false, {"connecting_start"}, "vpn.connecting"},
        {State::Connecting, std::nullopt, false, {}, "vpn.connecting"},
    };
    // Each step first ends the previous animation, then posts its state, and played collects both.
    // In the DialFailed and Disconnected pair, finishing the closing animation gives "disconnected
    // loop", and the new notice then plays "connecting_to_disconnected" again, since connecting is
    // still the last live state.
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const auto& step = steps[i];
        if (step.finishPrevious)
            finish(true);
        else
            finish(false);
        post(state(step.state, step.id), {}, true);
        EXPECT_EQ(played, step.played);
        EXPECT_EQ(model->connectionStatus.get(), t(step.status.c_str()));
        EXPECT_EQ(model->connected.get(), step.status == "vpn.connected");
        played.clear();
    }
    // The last step left the model connecting, which keeps the neutral colour; Connected changes
    // it.
    EXPECT_EQ(model->connectionStatusColor.get(), "OnBackground");
    post(State::Connected, "3");
    EXPECT_EQ(model->connectionStatusColor.get(), "Favorites");
}

TEST_F(ConnectButtonModelTest, ItStartsDisconnectedAndTakesTheEngineStateWhenTheSdkIsReady) {
    // A second model whose player drops the completion, so no follow-up animation can run. The
    // names still go into the shared played list.
    auto fresh = std::make_unique<ConnectButtonModel>(
        zeph, AppPreferences(), [this](const std::string& name, bool loop, auto) {
            played.push_back(name + (loop ? " loop" : ""));
        });
    fresh->viewDidLoad();
    EXPECT_EQ(played, std::vector<std::string>{"disconnected loop"});
    EXPECT_EQ(fresh->connectionStatusColor.get(), "OnBackground");
    zeph->status = zephsdk::ZephVPNState::connecting;
    // The status alone changes nothing until this call makes the model read it.
    fresh->zephInitialized();
    EXPECT_EQ(played.back(), "connecting_start");
    EXPECT_EQ(fresh->playedConnectingForId, "0");
}

TEST_F(ConnectButtonModelTest, TheClickTable) {
    using Connect = FakeZephControl::Connect;
    // While connecting, a click neither cancels nor dials again.
    zeph->status = zephsdk::ZephVPNState::connecting;
    model->connectButtonClicked();
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_TRUE(zeph->connects.empty());

    zeph->status = zephsdk::ZephVPNState::connected;
    model->connectButtonClicked();
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"disconnectVPN"});

    zeph->status = zephsdk::ZephVPNState::disconnected;
    model->connectButtonClicked();
    auto city = std::make_shared<ZephBPC::Server>("42", "Berlin", ZephBPC::ServerType::City, "DE");
    // Set between the two connecting clicks: the first has no recommended server and makes a smart
    // connect with a null server, the second goes to city 42 as Recommended.
    AppPreferences().setRecommendedServer(city);
    // A click while disconnecting connects just as one while disconnected does.
    zeph->status = zephsdk::ZephVPNState::disconnecting;
    model->connectButtonClicked();
    ASSERT_EQ(zeph->connects.size(), 2u);
    EXPECT_EQ(zeph->connects[0],
              (Connect{nullptr, SelectedInterface::SmartConnect, ConnectVia::SmartConnect,
                       SelectedInterfaceScreen::Dashboard, ConnectionInitiatedBy::User, true}));
    EXPECT_EQ(zeph->connects[1].server->id, "42");
    EXPECT_EQ(zeph->connects[1].selectedInterface, SelectedInterface::Recommended);
    EXPECT_EQ(zeph->connects[1].connectVia, ConnectVia::City);
    EXPECT_TRUE(zeph->connects[1].checkAlreadyConnected);
}

TEST_F(ConnectButtonModelTest, TheAccountRefusalsShowTheirAlertOnTheMainExecutor) {
    for (const auto& [code, shown] :
         {std::pair{Zeph::accountExpiredCode, true}, std::pair{Zeph::accountDisabledCode, true},
          std::pair{Zeph::passwordChangedCode, true}, std::pair{Zeph::noNetworkCode, false},
          std::pair{std::int64_t{-1001}, false}}) {
        SCOPED_TRACE(code);
        presenter->presented.clear();
        zeph->connectError = platform::Error("UserStatus", code);
        // The answer runs on a thread that is joined at once, so it has arrived before the click
        // returns. That makes the empty presenter below meaningful: the alert is queued on the
        // executor, not shown from the answering thread.
        zeph->deliver = [](std::function<void()> answer) { std::thread(answer).join(); };
        model->connectButtonClicked();
        EXPECT_TRUE(presenter->presented.empty());
        executor->runUntilIdle();
        ASSERT_EQ(presenter->presented.size(), shown ? 1u : 0u);
        if (shown) {
            EXPECT_TRUE(presenter->last().onMainExecutor);
            presenter->press(AlertResponse::secondButton);
        }
    }
}

} // namespace
