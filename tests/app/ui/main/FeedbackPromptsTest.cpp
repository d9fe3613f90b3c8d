/*
 * Follows the app's requests for feedback from the rule that picks a prompt, through the star and
 * the thumbs, to the model that reacts to connection states. The stored preferences are the shared
 * state: the ongoing and last rated connection ids, the desired outcome, the store rating and the
 * sign-up date decide what is asked, and an answer changes them for the next question. Chance,
 * time and the rating form are under the test's control: draws are mostly scripted, the executor's
 * clock is moved by hand, and the form ends when a test calls its callback.
 */
#include "app/cloud/ConnectionRatingSheet.h"
#include "app/ui/main/ConnectionModel.h"
#include "app/ui/main/ConnectionStateModel.h"
#include "app/ui/main/DashboardFeedbackModel.h"
#include "app/ui/main/FeedbackContainerModel.h"
#include "app/ui/main/ConnectionComponentsModel.h"
#include "app/ui/main/ConnectionDetailModel.h"
#include "tests/app/ui/main/DashboardTestSupport.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

using namespace std::chrono_literals;
using Choice = ConnectionModel::PromptChoice;
using State = ZephConnectionState;

// The rating form as a recorder whose end the test chooses.
class RecordingRatingSheet : public ConnectionRatingSheet {
public:
    bool show(std::function<void()> ended) override {
        ++shown;
        // The parameter hides the member of the same name, hence this->. The callback is kept and
        // not run, so whatever the caller does at the form's end waits until a test calls ended().
        this->ended = std::move(ended);
        return true;
    }
    int shown = 0;
    std::function<void()> ended;
};

// Installs the recording sheet once the base fixture is up and removes it before the base is torn
// down, so no later test meets this one's sheet.
class FeedbackPromptsTest : public dashboardtest::DashboardTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        ConnectionRatingSheet::install(sheet);
    }
    void TearDown() override {
        ConnectionRatingSheet::install(nullptr);
        DashboardTest::TearDown();
    }
    // Counts whole weeks back from today, so 4 gives a date exactly 28 days ago and the tests
    // don't depend on the day they run.
    static void signedUpWeeksAgo(int weeks) {
        User().setSignUpDate(
            QDate::currentDate().addDays(-7 * weeks).toString("yyyy-MM-dd").toStdString());
    }
    static void connection(std::optional<std::string> ongoing, std::optional<std::string> rated) {
        AppPreferences().setOnGoingConnectionId(ongoing);
        AppPreferences().setLastFeedbackConnectionId(rated);
    }

    std::shared_ptr<RecordingRatingSheet> sheet = std::make_shared<RecordingRatingSheet>();
};

// Pins both edges of the rule with a limit of 20: a draw of 19 goes on and 20 stops, so 19 of the
// 99 possible values lead to a question. Until the desired outcome is achieved that is what is
// asked; afterwards the store prompt comes, from the fifth week and not at exactly four.
TEST_F(FeedbackPromptsTest, ThePostDisconnectPromptRule) {
    struct Case {
        std::string name;
        int draw;
        std::optional<std::string> rated;
        bool desiredOutcome;
        bool ratedOnStore;
        std::optional<int> weeks;
        Choice choice;
    };
    const std::vector<Case> cases = {
        {"draw 19 goes on", 19, {}, false, false, 6, Choice::desiredOutcome},
        {"draw 20 stops", 20, {}, false, false, 6, Choice::none},
        {"already rated", 1, "c1", false, false, 6, Choice::none},
        {"another connection rated", 1, "c0", false, false, 6, Choice::desiredOutcome},
        {"exactly four weeks", 1, {}, true, false, 4, Choice::none},
        {"five weeks", 1, {}, true, false, 5, Choice::rateOnStore},
        {"rated on the store", 1, {}, true, true, 5, Choice::none},
        {"no sign-up date", 1, {}, true, false, std::nullopt, Choice::none},
    };
    // Preferences outlast a row, so each row writes all four of them; otherwise a row would
    // inherit the answers of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppPreferences().setLastFeedbackConnectionId(c.rated);
        PreservedPreferences().setDesiredOutcomeAchieved(c.desiredOutcome);
        PreservedPreferences().setRatedOnStore(c.ratedOnStore);
        if (c.weeks)
            signedUpWeeksAgo(*c.weeks);
        else
            User().setSignUpDate(std::string("not a date"));
        std::vector<std::pair<int, int>> asked;
        const ConnectionModel model(20, [&](int low, int high) {
            asked.emplace_back(low, high);
            return c.draw;
        });
        EXPECT_EQ(model.feedbackPrompt("c1"), c.choice);
        // One draw from 1 to 99 is expected in every row, also where the connection is already
        // rated or the sign-up date is unusable and the result is none anyway.
        EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 99}}));
    }
    // The real draw stays within its bounds.
    const auto draw = ConnectionModel::uniformDraw();
    // Two hundred draws can reveal a value out of bounds; they say nothing about how evenly the
    // values fall.
    for (int i = 0; i < 200; ++i) {
        const int value = draw(1, 99);
        ASSERT_TRUE(value >= 1 && value <= 99) << value;
    }
    // The run-time settings can fix it.
    ::setenv("VELMORA_FEEDBACK_DRAW", "1", 1);
    EXPECT_EQ(ConnectionModel::defaultDraw()(1, 99), 1);
    AppPreferences().setLastFeedbackConnectionId(std::nullopt);
    PreservedPreferences().setDesiredOutcomeAchieved(false);
    // A model built without arguments must follow the variable too. The checks here are EXPECTs,
    // so a failure still reaches the unsetenv and the fixed draw doesn't leak into later tests.
    EXPECT_EQ(ConnectionModel().feedbackPrompt("c1"), ConnectionModel::PromptChoice::desiredOutcome);
    ::unsetenv("VELMORA_FEEDBACK_DRAW");
}

TEST_F(FeedbackPromptsTest, TheStarShowsForAnUnratedConnectionAndGoes3Point2SecondsAfterARating) {
    auto star = std::make_unique<FeedbackContainerModel>(zeph);
    std::vector<std::string> screen;
    star->presentRating = [&] { screen.push_back("present"); };
    star->dismissRating = [&] { screen.push_back("dismiss"); };
    star->playStar = [&](double from, double to) {
        // to_string gives six decimals, so three characters are enough: 0.5 becomes "0.500000" and
        // is recorded as "0.5".
        screen.push_back(std::to_string(from).substr(0, 3) + "-" + std::to_string(to).substr(0, 3));
    };

    connection(std::nullopt, std::nullopt);
    post(State::Connected);
    EXPECT_TRUE(star->hidden.get()); // two absent ids count as rated
    connection("c1", std::nullopt);
    // Sent from another thread, as the engine does; post joins that thread and runs the main
    // executor, so the star can be read right after.
    post(state(State::Connected, "c1"), {}, true);
    EXPECT_FALSE(star->hidden.get());

    star->feedbackButtonClicked();
    EXPECT_EQ(screen, (std::vector<std::string>{"present", "0.0-1.0"}));
    // Opening the detail card closes the rating view.
    platform::NotificationCenter::defaultCenter().post(
        ConnectionDetailModel::connectionDetailOpenNotification, true);
    EXPECT_EQ(screen.back(), "dismiss");
    // Entries 0 and 1 come from the opening. Closing first plays the star back from 0.5 to 0.0 and
    // then dismisses the view.
    EXPECT_EQ(screen.at(2), "0.5-0.0");

    star->feedbackButtonClicked();
    screen.clear();
    platform::NotificationCenter::defaultCenter().post(FeedbackContainerModel::ratingsGivenNotification);
    star->feedbackButtonClicked(); // ignored while the close runs
    // Also shows that the rating itself closes nothing at once: neither the animation nor the
    // dismissal has run yet.
    EXPECT_TRUE(screen.empty());
    // 3199 ms and then 1 ms make 3200, which pins the delay to the millisecond: still visible just
    // before, hidden on time.
    executor->advance(3199ms);
    EXPECT_FALSE(star->hidden.get());
    executor->advance(1ms);
    EXPECT_TRUE(star->hidden.get());
    // Clicks were ignored during the close; the star must accept them again afterwards.
    EXPECT_TRUE(star->shouldInteract);
    EXPECT_EQ(screen, (std::vector<std::string>{"0.5-0.0", "dismiss"}));

    // A released star is not touched by its timer.
    platform::NotificationCenter::defaultCenter().post(FeedbackContainerModel::ratingsGivenNotification);
    star.reset();
    // Four seconds is past the 3.2 of the close, so a timer still pending would fall due with the
    // star gone. No expectation follows: a use after release would show as a crash or a sanitizer
    // report.
    executor->advance(4s);
}

// Takes one model through three good ratings. The first records the desired outcome, which turns
// the later event type from "DO" into "rating"; the follow-up then depends on the weeks since
// sign-up and on the store rating.
TEST_F(FeedbackPromptsTest, ThumbsUpOnTheDesiredOutcomeQuestionAndItsFollowUps) {
    connection("c1", std::nullopt);
    zeph->info.connectedIp = "185.1.2.3";
    DashboardFeedbackModel model(zeph, EventTracker());
    EXPECT_EQ(model.feedback(), DashboardFeedbackModel::FeedbackType::DO);
    EXPECT_FALSE(model.configure());
    EXPECT_EQ(events("app_view_session_prompt").at(0)["type"], "DO");

    // Six weeks, not yet rated on the store: the store prompt (in-session).
    signedUpWeeksAgo(6);
    model.thumbsUp();
    EXPECT_TRUE(PreservedPreferences().desiredOutcomeAchieved());
    EXPECT_EQ(AppPreferences().lastFeedbackConnectionId(), "c1");
    const auto rating = events("app_rate_session").at(0);
    EXPECT_EQ(rating["type"], "DO");
    EXPECT_EQ(rating["rating"], "good");
    EXPECT_EQ(rating["server_ip"], "185.1.2.3");
    EXPECT_EQ(rating["prompt-type"], "in-session");
    ASSERT_EQ(presenter->presented.size(), 1u);
    presenter->press(AlertResponse::secondButton);

    // Three weeks: no follow-up; rated already on the store, six weeks: refer a friend.
    connection("c2", std::nullopt);
    signedUpWeeksAgo(3);
    model.thumbsUp();
    // Answered alerts stay in the presenter's list, so an unchanged count of one means that the
    // second thumbs-up brought no new alert.
    EXPECT_EQ(presenter->presented.size(), 1u);
    EXPECT_EQ(events("app_rate_session").at(1)["type"], "rating");
    PreservedPreferences().setRatedOnStore(true);
    signedUpWeeksAgo(6);
    // Six weeks led to the store prompt before; with the store rating recorded, the same age now
    // leads to the referral.
    EXPECT_EQ(model.rateGood(), DashboardFeedbackModel::FollowUp::referAFriend);
}

// The bad rating is reported at once, but the connection counts as rated, and the notification
// goes out, only when the form calls back.
TEST_F(FeedbackPromptsTest, ThumbsDownRatesTheConnectionWhenTheFormEnds) {
    connection("c1", std::nullopt);
    DashboardFeedbackModel model(zeph, EventTracker());
    int given = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        FeedbackContainerModel::ratingsGivenNotification, [&](const platform::Notification&) { ++given; });
    model.thumbsDown();
    EXPECT_EQ(events("app_rate_session").at(0)["rating"], "bad");
    EXPECT_EQ(sheet->shown, 1);
    EXPECT_FALSE(model.rated());
    EXPECT_EQ(given, 0);
    // The callback carries no result, so a cancelled form and a completed one look the same to the
    // model, and both end the question.
    sheet->ended(); // cancelled
    EXPECT_TRUE(model.rated());
    EXPECT_EQ(given, 1);
}

// Adds the connection-state model to the feedback fixture, with its notices and troubleshooting
// calls recorded. The model's callbacks capture the fixture, so TearDown destroys it first, while
// the installed services are still there.
class ConnectionStateModelTest : public FeedbackPromptsTest {
protected:
    void SetUp() override {
        FeedbackPromptsTest::SetUp();
        // The lambda reads the draw member at each call, so a test can change it after SetUp. Its
        // default of 1 is below the limit of 20 and lets the prompt rule go on.
        model = std::make_unique<ConnectionStateModel>(ConnectionModel(20, [this](int, int) { return draw; }));
        model->notify = [this](const std::string& message) { notices.push_back(message); };
        model->configureTroubleshoot = [this](const auto& properties, auto error) {
            // Keeps just whether properties and an error were passed, as a pair in that order.
            configured.emplace_back(properties.has_value(), error != nullptr);
        };
    }
    void TearDown() override {
        model.reset();
        FeedbackPromptsTest::TearDown();
    }
    void disconnected(bool manual, bool cancelled = false) {
        auto info = state(State::Disconnected, "c1");
        info.manualDisconnection = manual;
        info.cancelled = cancelled;
        post(info, {}, true);
    }

    int draw = 1;
    std::unique_ptr<ConnectionStateModel> model;
    std::vector<std::string> notices;
    std::vector<std::pair<bool, bool>> configured;
};

TEST_F(ConnectionStateModelTest, NoticesAndThePostDisconnectPrompt) {
    post(State::Connected, "c1");
    disconnected(false);
    disconnected(true, true);
    // Three states were posted but two notices are expected, so only one of the two disconnects is
    // announced.
    EXPECT_EQ(notices, (std::vector<std::string>{t("zeph.connected-notification.message"),
                                                 t("zeph.disconnected-notification.message")}));
    // A dropped tunnel never prompts; the manual disconnect asked the desired outcome.
    ASSERT_EQ(presenter->presented.size(), 1u);
    // The disconnect was posted from another thread, so the model has to move the alert over to
    // the main executor.
    EXPECT_TRUE(presenter->last().onMainExecutor);

    // The bad outcome opens the rating form.
    presenter->press(AlertResponse::secondButton);
    // The form is left open, so c1 isn't marked as rated and the second round below can expect a
    // prompt for it again.
    EXPECT_EQ(sheet->shown, 1);

    // Notifications off: no notice, the prompt rule still runs.
    PreservedPreferences().setAllowVPNNotifications(false);
    notices.clear();
    presenter->presented.clear();
    post(State::Connected, "c1");
    disconnected(true);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(presenter->presented.size(), 1u);
}

TEST_F(ConnectionStateModelTest, PagesAndThePasswordChangedAlert) {
    // A payload of the wrong type still opens the troubleshooting page, page 1, but it is
    // configured with neither properties nor an error.
    platform::NotificationCenter::defaultCenter().post(
        ConnectionComponentsModel::requestTroubleshootNotification, std::string("no request"));
    EXPECT_EQ(model->selectedPage.get(), 1);
    EXPECT_EQ(configured, (std::vector<std::pair<bool, bool>>{{false, false}}));
    post(State::Connecting, "c2");
    EXPECT_EQ(model->selectedPage.get(), 0);
    platform::NotificationCenter::defaultCenter().post(
        ConnectionComponentsModel::requestTroubleshootNotification,
        ConnectionComponentsModel::TroubleshootRequest{EventTracker::Properties{}, std::make_shared<AppError>()});
    EXPECT_EQ(configured.back(), std::pair(true, true));
    // A new attempt had returned to page 0; a disconnect, by contrast, leaves the troubleshooting
    // page up until it is dismissed.
    post(State::Disconnected, "c2");
    EXPECT_EQ(model->selectedPage.get(), 1);
    platform::NotificationCenter::defaultCenter().post(
        ConnectionComponentsModel::dismissTroubleshootNotification);
    EXPECT_EQ(model->selectedPage.get(), 0);

    // At most one password-changed alert at a time.
    PreservedPreferences().setPasswordChanged(false);
    EXPECT_TRUE(presenter->presented.empty());
    PreservedPreferences().setPasswordChanged(true);
    // Set twice before the executor runs, so both changes are waiting when the alert is due and
    // must still give a single one.
    PreservedPreferences().setPasswordChanged(true);
    executor->runUntilIdle();
    EXPECT_EQ(presenter->presented.size(), 1u);
    // Answered, so the next test's password-changed alert can show.
    presenter->press(AlertResponse::secondButton);
    PreservedPreferences().setPasswordChanged(false);
}

// An expired account found by the troubleshooting page's check marks the password changed; the
// alert waits until the page is left (cancel or dismissal, or a new attempt), one at a time.
TEST_F(ConnectionStateModelTest, ThePasswordChangedAlertWaitsForTheTroubleshootingPageToBeLeft) {
    const auto showTroubleshooting = [] {
        platform::NotificationCenter::defaultCenter().post(
            ConnectionComponentsModel::requestTroubleshootNotification,
            ConnectionComponentsModel::TroubleshootRequest{EventTracker::Properties{}, nullptr});
    };
    // The two ways to leave the page, run through the same steps. std::function gives the lambdas
    // a common type, as one of them captures the fixture.
    const std::function<void()> leaves[] = {
        [] {
            platform::NotificationCenter::defaultCenter().post(
                ConnectionComponentsModel::dismissTroubleshootNotification);
        },
        [this] { post(State::Connecting, "c3"); },
    };
    for (const auto& leave : leaves) {
        showTroubleshooting();
        // The page must really be showing, or the missing alert below would prove nothing about
        // waiting.
        ASSERT_EQ(model->selectedPage.get(), 1);
        PreservedPreferences().setPasswordChanged(true);
        PreservedPreferences().setPasswordChanged(true);
        executor->runUntilIdle();
        EXPECT_TRUE(presenter->presented.empty()) << "not over the troubleshooting page";
        leave();
        executor->runUntilIdle();
        EXPECT_EQ(model->selectedPage.get(), 0);
        ASSERT_EQ(presenter->presented.size(), 1u);
        EXPECT_EQ(presenter->last().alert.messageText, t("alert.password.changed.title"));
        // The alert has to be answered before the next round, since an open one would hold back
        // its successor; clearing the list then makes the later checks count from zero.
        presenter->press(AlertResponse::secondButton);
        presenter->presented.clear();
        // Nothing left waiting: another showing and leaving of the page shows nothing.
        showTroubleshooting();
        leave();
        executor->runUntilIdle();
        EXPECT_TRUE(presenter->presented.empty());
        // Puts the flag back so that the next way of leaving starts from an unchanged password.
        PreservedPreferences().setPasswordChanged(false);
    }
}

} // namespace
