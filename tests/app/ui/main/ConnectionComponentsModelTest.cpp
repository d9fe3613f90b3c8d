/*
 * Tests the dashboard's connection messages from end to end. Connection, reachability, kill switch
 * and account notices go in, and the ConnectionComponentsModel answers by showing or withdrawing
 * messages on a real notification bar, asking for panels, sending troubleshoot events and calling
 * a fake engine. The bar and the model are not handed to each other, so what the bar shows has
 * come through the notification centre. Notices from other threads take effect after the main
 * executor runs, and timeouts need its clock advanced by hand. Most cases end an attempt with
 * Disconnected, which resets the model for the next.
 */
#include "app/ui/main/ConnectionComponentsModel.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/connection/ZephNotificationName.h"
#include "app/core/AppMainTab.h"
#include "app/core/Networking.h"
#include "app/ui/main/KillSwitchReconnectPrompt.h"
#include "app/ui/main/RecordingDesktopApplication.h"
#include "tests/app/ui/main/DashboardTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Bar = NotificationBarModel;
using State = ZephConnectionState;
using Model = ConnectionComponentsModel;

class ConnectionComponentsModelTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        // The bar has to exist before the model, which may announce a message as soon as it is
        // made. TearDown releases them in the opposite order.
        bar = std::make_unique<Bar>();
        model = std::make_unique<Model>(zeph, EventTracker());
        // These callbacks belong to this one model. A test that makes another gets no entries in
        // panels from it unless it sets them again.
        model->presentConnectionDetail = [this] { panels.push_back("present"); };
        model->dismissPresented = [this] { panels.push_back("dismiss"); };
        model->showProtocolSettings = [this] { panels.push_back("protocols"); };
        observation = platform::NotificationCenter::defaultCenter().addObserver(
            Model::requestTroubleshootNotification, [this](const platform::Notification& n) {
                // A payload of another type gives null and is passed over, so the list holds
                // well-formed requests alone.
                if (const auto* request = n.objectAs<Model::TroubleshootRequest>())
                    troubleshootRequests.push_back(*request);
            });
        pages = platform::NotificationCenter::defaultCenter().addObserver(
            appShowControllerNotification, [this](const platform::Notification& n) {
                if (const auto* tab = n.objectAs<AppMainTab>())
                    shownTabs.push_back(*tab);
            });
    }
    void TearDown() override {
        model.reset();
        bar.reset();
        DashboardTest::TearDown();
    }

    static std::shared_ptr<const AppError> failure(std::string action,
                                                   std::optional<std::string> url = {}) {
        auto error = std::make_shared<AppError>();
        error->title = "Could not connect";
        error->message = "Try another protocol.";
        // Empty on purpose: the bar must then offer no primary button, which leaves the action to
        // the secondary one.
        error->primaryCta = "";
        error->secondaryCta = "Later";
        error->action = std::move(action);
        error->url = std::move(url);
        return error;
    }
    void dialFailed(std::shared_ptr<const AppError> error, bool withProperties = true) {
        auto info = state(State::DialFailed, "7");
        info.error = std::move(error);
        std::map<std::string, std::any> userInfo;
        // The server entry travels from the notice to the troubleshoot events and request. Without
        // it the failure has no properties, and its troubleshoot button does nothing but close the
        // message.
        if (withProperties)
            userInfo["server"] = platform::DefaultsValue("de-1");
        post(info, userInfo, true);
    }
    // A notice of another part of the program, without a delegate.
    static Bar::Notification otherNotice(std::string id) {
        Bar::Notification notice;
        notice.id = std::move(id);
        notice.title = "Notice";
        notice.message = notice.id;
        notice.closeable = true;
        return notice;
    }
    std::string barId() const {
        // Gives an empty string when nothing is showing, so a test can compare ids without first
        // checking the optional.
        return model && bar->notificationShowing ? bar->notificationShowing->id : "";
    }

    std::unique_ptr<Bar> bar;
    std::unique_ptr<Model> model;
    std::vector<std::string> panels;
    std::vector<Model::TroubleshootRequest> troubleshootRequests;
    std::vector<AppMainTab> shownTabs;
    // Members are destroyed in reverse order, so the tokens go before the vectors their callbacks
    // write to.
    platform::ObserverToken observation, pages;
};

// Whatever the connection's state: a switch-off that fails after a disconnect leaves traffic
// blocked with no connection to show it on. A hidden window's bar is not seen: the desktop's
// notice tells it then, while VPN notifications are allowed.
TEST_F(ConnectionComponentsModelTest, AKillSwitchFailureIsToldOnTheBarAndWhenHiddenOnTheDesktop) {
    using Operation = KillSwitchFailure::Operation;
    const auto desktop = std::make_shared<RecordingDesktopApplication>();
    DesktopApplication::install(desktop);
    std::vector<std::string> notices;
    // Replaces the desktop notice with a recorder. The message arrives as one string, the title
    // and the text joined by a space.
    model->notify = [&](const std::string& message, const std::string&) {
        notices.push_back(message);
    };
    // Announced on the helper client's thread.
    const auto fail = [](KillSwitchFailure failure) {
        // The join means the notice has been posted when fail returns, though from another thread.
        // The model's reaction is then still waiting on the executor.
        std::thread([failure] {
            platform::NotificationCenter::defaultCenter().post(KillSwitchFailure::notificationName,
                                                               failure);
        }).join();
    };
    struct Row {
        zephsdk::ZephVPNState status;
        KillSwitchFailure failure;
        const char* text;
        bool windowShown;
        bool notificationsAllowed = true;
    };
    using Status = zephsdk::ZephVPNState;
    // An empty second member means the helper gave no answer. Rows that leave it out take its
    // default, and they expect the "failed" texts instead of "owed" or "unknown".
    const KillSwitchFailure unanswered{Operation::disable, std::nullopt};
    const KillSwitchFailure onUnanswered{Operation::enable, std::nullopt};
    const Row rows[] = {
        {Status::connected, {Operation::enable}, "killswitch.failed.on.message", true},
        {Status::disconnected, {Operation::disable}, "killswitch.failed.off.message", true},
        {Status::disconnected, {Operation::disable}, "killswitch.failed.off.message", false},
        {Status::disconnected, {Operation::disable}, "killswitch.failed.off.message", false, false},
        {Status::connecting, {Operation::enable}, "killswitch.failed.on.message", false},
        // The helper did not answer: the switch-off is owed, and the switch-on's state unknown.
        {Status::disconnected, unanswered, "killswitch.owed.message", false},
        {Status::connected, onUnanswered, "killswitch.failed.unknown.message", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + (row.windowShown ? "" : ", hidden") +
                     (row.notificationsAllowed ? "" : ", notifications off"));
        zeph->status = row.status;
        desktop->visible = row.windowShown;
        PreservedPreferences().setAllowVPNNotifications(row.notificationsAllowed);
        notices.clear();
        fail(row.failure);
        // Holds for each row because the row before closed its message; it shows that the posting
        // thread does not touch the bar.
        EXPECT_TRUE(bar->hidden.get()) << "not before the main executor runs";
        executor->runUntilIdle();
        EXPECT_EQ(barId(), Model::killSwitchFailedId);
        EXPECT_EQ(bar->color.get(), Bar::Color::Red);
        EXPECT_EQ(bar->message.get(), (Bar::Text{t("killswitch.failed.title"), t(row.text)}));
        EXPECT_TRUE(bar->closeable.get());
        // The bar tells the failure in each row, but the desktop notice needs a hidden window and
        // allowed notifications together. Of the three switch-off failures with the same text, the
        // hidden and allowed one alone expects an entry.
        EXPECT_EQ(notices,
                  row.windowShown || !row.notificationsAllowed
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{t("killswitch.failed.title") + " " + t(row.text)});
        bar->buttonClicked(Bar::Action::close);
        EXPECT_TRUE(bar->hidden.get());
    }
    // A kill switch failure leaves the connection panel alone, whatever the connection's state.
    EXPECT_TRUE(panels.empty());
    DesktopApplication::install(nullptr);
}

// The helper did not carry out a switch-off of an earlier run (or of this one, before the page was
// made): a page made now tells it, until it is carried out.
TEST_F(ConnectionComponentsModelTest, AKillSwitchFailureToldBeforeThePageIsShownByIt) {
    const auto desktop = std::make_shared<RecordingDesktopApplication>();
    // With the window visible the message stays on the bar, with no desktop notice.
    desktop->visible = true;
    DesktopApplication::install(desktop);
    // The model from SetUp goes first, so that the stored flag is set while no page exists and the
    // new one has to find it by itself.
    model.reset();
    AppPreferences().setKillSwitchOffPending(true);
    model = std::make_unique<Model>(zeph, EventTracker());
    executor->runUntilIdle();
    EXPECT_EQ(barId(), Model::killSwitchFailedId);
    EXPECT_EQ(bar->message.get(),
              (Bar::Text{t("killswitch.failed.title"), t("killswitch.owed.message")}));
    // Clears the stored flag and also announces the recovery, which takes the message down once
    // the executor has run.
    KillSwitch::succeeded(KillSwitch::Change::switchedOff);
    executor->runUntilIdle();
    EXPECT_TRUE(bar->hidden.get());
    EXPECT_FALSE(AppPreferences().killSwitchOffPending());
    DesktopApplication::install(nullptr);
}

// The kill switch switched successfully since its failure: the failure's message leaves the bar;
// another message stays.
TEST_F(ConnectionComponentsModelTest, ALaterSuccessTakesOnlyTheKillSwitchsMessageDown) {
    // Posts the recovery without going through KillSwitch, so the bar's reaction is tested apart
    // from the stored flag.
    const auto recover = [this] {
        platform::NotificationCenter::defaultCenter().post(
            KillSwitchFailure::recoveredNotificationName);
        executor->runUntilIdle();
    };
    platform::NotificationCenter::defaultCenter().post(
        KillSwitchFailure::notificationName,
        KillSwitchFailure{KillSwitchFailure::Operation::disable});
    executor->runUntilIdle();
    ASSERT_EQ(barId(), Model::killSwitchFailedId);
    recover();
    EXPECT_TRUE(bar->hidden.get());

    // From here to the end of the test the no-internet message stays on the bar, covered by those
    // that come later.
    model->networkReachabilityChanged(false);
    ASSERT_EQ(barId(), Model::noInternetId);
    recover();
    EXPECT_FALSE(bar->hidden.get());
    EXPECT_EQ(barId(), Model::noInternetId);

    // Covered by another's notice, the failure still goes alone.
    platform::NotificationCenter::defaultCenter().post(
        KillSwitchFailure::notificationName,
        KillSwitchFailure{KillSwitchFailure::Operation::enable});
    executor->runUntilIdle();
    ASSERT_EQ(barId(), Model::killSwitchFailedId);
    platform::NotificationCenter::defaultCenter().post(Bar::showNotificationName,
                                                       otherNotice("SettingsNotSavedNotification"));
    // The bar now holds no-internet, the failure above it and the foreign notice on top. Recovery
    // removes the middle one, so the notice still shows, and closing it uncovers no-internet
    // instead of the failure.
    recover();
    EXPECT_EQ(barId(), "SettingsNotSavedNotification");
    bar->buttonClicked(Bar::Action::close);
    EXPECT_EQ(barId(), Model::noInternetId);
}

// The page's resets, the network's return, sign-out and an account switch take down the page's
// own messages (a failure, a connect refused for want of credentials) only: another part's
// notice stays, showing again once they go.
TEST_F(ConnectionComponentsModelTest, ThePagesResetsTakeDownOnlyItsOwnMessages) {
    using Post = std::function<void()>;
    // The payload keeps its own type and is copied into the returned function, so one entry can be
    // posted several times.
    const auto notify = [](const char* name, auto object) {
        return Post(
            [name, object] { platform::NotificationCenter::defaultCenter().post(name, object); });
    };
    const std::pair<const char*, Post> resets[] = {
        {"connecting", [this] { post(State::Connecting, "1"); }},
        {"connected", [this] { post(State::Connected, "1"); }},
        {"disconnected", [this] { post(State::Disconnected, "1"); }},
        {"network back", [this] { model->networkReachabilityChanged(true); }},
        {"signed out", notify(User::loggedInChangedNotification, false)},
        {"account switched", notify(vpnAccountDidChangeNotification, true)},
    };
    for (const auto& [name, reset] : resets) {
        SCOPED_TRACE(name);
        platform::NotificationCenter::defaultCenter().post(Bar::showNotificationName,
                                                           otherNotice("Other"));
        // Three messages are stacked in each row: the foreign notice, this failure and the refused
        // connect on top. A reset has to remove both upper ones to bring "Other" back.
        dialFailed(failure("troubleshoot"));
        ASSERT_EQ(barId(), Model::utcId);
        // A connect refused for want of credentials, told on the engine's thread.
        std::thread([] {
            platform::NotificationCenter::defaultCenter().post(
                notificationName(ZephNotificationName::credentialsRequired));
        }).join();
        executor->runUntilIdle();
        ASSERT_EQ(barId(), Model::credentialsRequiredId);
        reset();
        executor->runUntilIdle();
        EXPECT_EQ(barId(), "Other");
        EXPECT_FALSE(bar->hidden.get());
        // The second reset finds no message of the page's own left and must still not fall back on
        // taking down the foreign notice.
        reset();
        executor->runUntilIdle();
        EXPECT_EQ(barId(), "Other");
        bar->buttonClicked(Bar::Action::close);
        EXPECT_TRUE(bar->hidden.get());
        // The connecting and connected rows leave the model in an attempt; this ends it before the
        // next row.
        post(State::Disconnected);
    }
}

TEST_F(ConnectionComponentsModelTest, TheTimeoutIsArmedOncePerAttemptAndFiresAt30Seconds) {
    // Connected after 29 s: nothing shown.
    post(State::Connecting, "1");
    executor->advance(29s);
    post(State::Connected, "1");
    // Takes the clock to 34 s, past the moment the timer would have fired had Connected not
    // stopped it.
    executor->advance(5s);
    EXPECT_TRUE(bar->hidden.get());
    // The panel comes with Connected; the failure test shows that connecting by itself does not
    // ask for it.
    EXPECT_EQ(panels, std::vector<std::string>{"present"});

    // A second attempt; repeated Connecting notices do not re-arm, and the timeout leaves the
    // attempt running and the timer set until a reset.
    post(State::Connecting, "2");
    executor->advance(20s);
    post(State::Connecting, "2");
    // 20 s and 10 s make 30 s from the first notice of the attempt. Had the repeated notice
    // started the timer anew, it would be due at 50 s and nothing would show yet.
    executor->advance(10s);
    EXPECT_EQ(barId(), Model::timeoutId);
    EXPECT_EQ(bar->color.get(), Bar::Color::Yellow);
    EXPECT_EQ(bar->secondaryButtonTitle.get(), std::nullopt); // the built-in text has none
    EXPECT_EQ(events("app_view_troubleshoot").at(0)["vpn_state"], "connecting");
    EXPECT_EQ(events("app_view_troubleshoot").at(0)["is_timeout"], true);
    // The timeout just tells the user; the attempt goes on until a button cancels it.
    EXPECT_TRUE(zeph->calls.empty());
    post(State::Connecting, "2");
    // Although its timer has fired, attempt 2 is still the same attempt, so another Connecting
    // notice and 60 more seconds bring no second event.
    executor->advance(60s);
    EXPECT_EQ(events("app_view_troubleshoot").size(), 1u);

    // Disconnected resets: the next attempt arms a new timer.
    post(State::Disconnected, "2");
    EXPECT_TRUE(bar->hidden.get());
    post(State::Connecting, "3");
    executor->advance(30s);
    EXPECT_EQ(events("app_view_troubleshoot").size(), 2u);
}

TEST_F(ConnectionComponentsModelTest, AFailureDismissesThePanelAndShowsTheRedMessageFromTheMainExecutor) {
    post(State::Connecting, "7");
    dialFailed(failure("troubleshoot"));
    // No "present" stands before it, because the attempt failed before it was connected. The
    // dismissal is asked for all the same.
    EXPECT_EQ(panels, std::vector<std::string>{"dismiss"});
    EXPECT_EQ(barId(), Model::utcId);
    EXPECT_EQ(bar->color.get(), Bar::Color::Red);
    EXPECT_EQ(bar->message.get()->plain(), "Could not connect Try another protocol.");
    EXPECT_EQ(bar->primaryButtonTitle.get(), std::nullopt); // "" gives no button
    EXPECT_EQ(bar->secondaryButtonTitle.get(), "Later");
    // The event tells the two messages apart: a failure reports "disconnected" and false, a
    // timeout "connecting" and true, and the failure adds the properties of its notice.
    const auto viewed = events("app_view_troubleshoot").at(0);
    EXPECT_EQ(viewed["vpn_state"], "disconnected");
    EXPECT_EQ(viewed["is_timeout"], false);
    EXPECT_EQ(viewed["server"], "de-1");
    // The timer stopped with the failure.
    executor->advance(60s);
    EXPECT_EQ(events("app_view_troubleshoot").size(), 1u);

    // Without an error nothing is shown.
    post(State::Disconnected);
    dialFailed(nullptr);
    EXPECT_TRUE(bar->hidden.get());
}

TEST_F(ConnectionComponentsModelTest, ReachabilityIsIgnoredWhileConnectingAndOtherwiseShownOrHidden) {
    // Goes through the notification and its payload map, unlike the tests that call
    // networkReachabilityChanged directly, so the decoding of "reachable" is covered here.
    const auto reachability = [this](bool reachable) {
        platform::NotificationCenter::defaultCenter().post(
            Networking::reachabilityChangedNotification,
            Networking::ReachabilityPayload{{"reachable", reachable}});
        executor->runUntilIdle();
    };
    // What counts is the engine's current status, not a posted notice, so setting it is enough to
    // make the model ignore the loss.
    zeph->status = zephsdk::ZephVPNState::connecting;
    reachability(false);
    EXPECT_TRUE(bar->hidden.get());

    zeph->status = zephsdk::ZephVPNState::disconnected;
    reachability(false);
    EXPECT_EQ(barId(), Model::noInternetId);
    // The user cannot close this message; it goes when the network returns or the account is left.
    EXPECT_FALSE(bar->closeable.get());
    EXPECT_EQ(bar->color.get(), Bar::Color::Red);

    // Regaining the network hides whatever shows, a failure message too.
    dialFailed(failure("troubleshoot"));
    // Two messages are up by now, no-internet and the failure above it, and a hidden bar means
    // both went.
    reachability(true);
    EXPECT_TRUE(bar->hidden.get());

    // Signing out and switching accounts hide it as well; signing in does not.
    reachability(false);
    // The payload tells the two apart: true for signed in leaves the message up, false takes it
    // down.
    platform::NotificationCenter::defaultCenter().post(User::loggedInChangedNotification, true);
    EXPECT_FALSE(bar->hidden.get());
    platform::NotificationCenter::defaultCenter().post(User::loggedInChangedNotification, false);
    EXPECT_TRUE(bar->hidden.get());
}

TEST_F(ConnectionComponentsModelTest, TheFailureActionsAndTheirEvents) {
    struct Case {
        std::string action;
        std::optional<std::string> url;
        bool withProperties;
        std::vector<std::string> panels;
        std::vector<AppMainTab> tabs;
        std::vector<std::string> pages;
        std::size_t troubleshootRequests;
        bool tracked;
    };
    // The fields after withProperties are the outcomes: panels asked for, tabs shown, pages
    // opened, troubleshoot requests posted, and whether a start event is sent. An address that is
    // turned away also sends no event.
    const std::vector<Case> cases = {
        {"show-locations-screen", {}, true, {}, {AppMainTab::Locations}, {}, 0, true},
        {"show-protocols-screen", {}, true, {"protocols"}, {}, {}, 0, true},
        {"support", "https://help.velmora.test/a", true, {}, {}, {"https://help.velmora.test/a"}, 0, true},
        // Outside addresses of other schemes never reach the desktop.
        {"support", "file:///etc/passwd", true, {}, {}, {}, 0, false},
        {"support", "not an address", true, {}, {}, {}, 0, false},
        {"troubleshoot", {}, true, {}, {}, {}, 1, true},
        {"troubleshoot", {}, false, {}, {}, {}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action + " " + c.url.value_or(""));
        panels.clear();
        shownTabs.clear();
        troubleshootRequests.clear();
        workspace->openedURLs.clear();
        tracking->sent.clear();
        post(State::Connecting, "7");
        dialFailed(failure(c.action, c.url), c.withProperties);
        // Cleared a second time because the failure itself has just added "dismiss"; what remains
        // afterwards comes from the button.
        panels.clear();
        // The failure's action sits on the secondary button. On the timeout message the same
        // button merely tracks a cancel, and the primary one acts.
        bar->buttonClicked(Bar::Action::secondary);
        // The message goes on each click, even where the action is refused or lacks its
        // properties.
        EXPECT_TRUE(bar->hidden.get());
        EXPECT_EQ(panels, c.panels);
        EXPECT_EQ(shownTabs, c.tabs);
        std::vector<std::string> opened;
        // Opened addresses may carry an added query, so the comparison stops at '?'. Without one,
        // find returns npos and substr keeps the whole string.
        for (const auto& url : workspace->openedURLs)
            opened.push_back(url.substr(0, url.find('?')));
        EXPECT_EQ(opened, c.pages);
        EXPECT_EQ(troubleshootRequests.size(), c.troubleshootRequests);
        const auto started = events("app_start_troubleshoot");
        // An assertion, not an expectation, because the lines below index the first event.
        ASSERT_EQ(started.size(), c.tracked ? 1u : 0u);
        if (c.tracked) {
            EXPECT_EQ(started[0]["action"], c.action);
            EXPECT_EQ(started[0]["vpn_state"], "disconnected");
        }
        // Ends the attempt so that the next row's Connecting begins a fresh one, although each row
        // uses the same id "7".
        post(State::Disconnected);
    }

    // The close control cancels with the source "topbar".
    post(State::Connecting, "8");
    dialFailed(failure("troubleshoot"));
    bar->buttonClicked(Bar::Action::close);
    // The close control counts as a cancel, and its event carries the server of the failure it
    // closes.
    EXPECT_EQ(events("app_cancel_troubleshoot").back()["source"], "topbar");
    EXPECT_EQ(events("app_cancel_troubleshoot").back()["server"], "de-1");
}

TEST_F(ConnectionComponentsModelTest, TheTimeoutButtonsCancelFirstThenTroubleshootOrOnlyTrackTheCancel) {
    post(State::Connecting, "9");
    executor->advance(30s);
    bar->buttonClicked(Bar::Action::secondary);
    // Declining help leaves the attempt running: a cancel event is sent, but the engine is not
    // told to cancel.
    EXPECT_TRUE(zeph->calls.empty());
    EXPECT_EQ(events("app_cancel_troubleshoot").size(), 1u);

    post(State::Disconnected);
    // A new id after Disconnected arms the timer again, so the other button can be tried on a
    // second timeout message.
    post(State::Connecting, "10");
    executor->advance(30s);
    bar->buttonClicked(Bar::Action::primary);
    // Here the attempt is still running, so it is cancelled before troubleshooting starts; after a
    // failure there would be nothing left to cancel.
    EXPECT_EQ(zeph->calls, std::vector<std::string>{"cancelVPN"});
    ASSERT_EQ(troubleshootRequests.size(), 1u);
    // The request is made even with empty properties, since a timeout has no failure notice to
    // take them from. A failure without properties makes no request at all.
    EXPECT_EQ(troubleshootRequests[0].utcProperties, EventTracker::Properties{});
    EXPECT_EQ(events("app_start_troubleshoot").at(0)["action"], "troubleshoot");
    EXPECT_EQ(events("app_start_troubleshoot").at(0)["vpn_state"], "connecting");
}

TEST_F(ConnectionComponentsModelTest, TheReconnectOfferNeedsBothFirewallAnswersTrue) {
    // Installed before the first failure, because the offer is made through this prompt and not by
    // the model itself.
    AutoDialPrompt::install(std::make_shared<KillSwitchReconnectPrompt>());
    for (const auto& [installed, enabled, offered] :
         {std::tuple{true, true, true}, std::tuple{false, true, false},
          std::tuple{true, false, false}}) {
        SCOPED_TRACE(std::to_string(installed) + std::to_string(enabled));
        presenter->presented.clear();
        firewall->installed = installed;
        firewall->enabled = enabled;
        post(State::Connecting, "11");
        // No error is passed, so the bar stays out of it and the alert depends on the firewall's
        // two answers alone.
        dialFailed(nullptr);
        ASSERT_EQ(presenter->presented.size(), offered ? 1u : 0u);
        if (offered) {
            EXPECT_TRUE(presenter->last().onMainExecutor);
            EXPECT_TRUE(presenter->last().alert.accessoryView);
            // Answers the alert so that it is not left open when the next row starts.
            presenter->press(AlertResponse::secondButton);
        }
        post(State::Disconnected);
    }
}

TEST_F(ConnectionComponentsModelTest, StartingWithTheTunnelUpPresentsThePanelAndAnUnstableConnectionAsks) {
    // Set before the notice, since the model reads the status on being told the SDK is ready. No
    // Connected notice is posted here, so the panel comes from that reading.
    zeph->status = zephsdk::ZephVPNState::connected;
    platform::NotificationCenter::defaultCenter().post(
        notificationName(ZephNotificationName::sdkInitialized));
    EXPECT_EQ(panels, std::vector<std::string>{"present"});
    // While the tunnel is up this state asks the user through an alert, and that alert too must be
    // presented on the main executor.
    post(State::UnableToAccessInternet);
    ASSERT_EQ(presenter->presented.size(), 1u);
    EXPECT_TRUE(presenter->last().onMainExecutor);
}

} // namespace
