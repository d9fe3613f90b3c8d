#pragma once

#include "app/connection/ZephDashboardControl.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"

#include <memory>
#include <optional>
#include <string>

// The in-session rating view: one question (the desired outcome until it was once confirmed,
// then the rating) with thumbs up and down. A thumbs-up rates the connection at once and may
// invite to rate the product or to refer a friend; a thumbs-down opens the rating form and
// rates the connection when the form ends. Main thread only.
class DashboardFeedbackModel {
public:
    enum class FeedbackType { DO, Rating };
    enum class FollowUp { rateOnStore, referAFriend, none };
    // Posted when the question is shown to a connection not yet rated.
    static constexpr const char* ratingsShownNotification = "FeedbackRatingsShown";

    DashboardFeedbackModel(std::shared_ptr<ZephDashboardControl> zeph, EventTracker eventTracker);

    FeedbackType feedback() const;
    static const char* rawValue(FeedbackType type);
    // The question's localised text.
    std::string feedbackText() const;
    bool rated() const;

    // At load: whether the thank-you view shows instead of the question; the question's view
    // event and "FeedbackRatingsShown" when it is asked.
    bool configure();
    // Both post "FeedbackRatingsGiven" when the thank-you view shows. Thumbs down shows it only
    // once the rating form has ended (and not at all without a window for the form).
    void thumbsUp();
    void thumbsDown();

    void trackPromptShown(FeedbackType type);
    void trackRating(bool good, FeedbackType type);
    void recordLiked(bool liked);
    FollowUp rateGood();

private:
    static void showGreetings();

    std::shared_ptr<ZephDashboardControl> zeph_;
    AppPreferences appPreference_;
    PreservedPreferences preservedPreference_;
    EventTracker eventTracker_;
    User user_;
};
