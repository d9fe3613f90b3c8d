#pragma once

#include "app/connection/ZephDashboardControl.h"
#include "app/core/AppPreferences.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/dispatch/Executor.h"
#include "platform/observable/Observable.h"

#include <chrono>
#include <functional>
#include <memory>

// The dashboard's feedback star: shown while a connection that was not rated is up; a click
// opens (or closes) the in-session rating view; 3.2 s after a rating (during which clicks are
// ignored) the view closes and the star goes. Main thread only; notices are moved there.
class FeedbackContainerModel {
public:
    static constexpr std::chrono::milliseconds closeDelay{3200};
    // Posted when a rating was given (the thank-you view shows).
    static constexpr const char* ratingsGivenNotification = "FeedbackRatingsGiven";

    FeedbackContainerModel(std::shared_ptr<ZephDashboardControl> zeph,
                           platform::NotificationCenter& center =
                               platform::NotificationCenter::defaultCenter());
    ~FeedbackContainerModel();

    platform::Observable<bool> hidden{true};
    bool shouldInteract = true;
    // Whether the rating view is presented.
    bool showing = false;

    // The screen's part: present and dismiss the rating view, and play the star's animation
    // between two progress points (0 → 1 opens, 0.5 → 0 closes).
    std::function<void()> presentRating;
    std::function<void()> dismissRating;
    std::function<void(double from, double to)> playStar;

    // Whether the ongoing connection counts as rated (two absent ids count as equal).
    static bool connectionRated(const AppPreferences& appPreference);

    void feedbackButtonClicked();
    void closeFeedback();

private:
    void showForConnection();

    std::shared_ptr<ZephDashboardControl> zeph_;
    AppPreferences appPreference_;
    std::shared_ptr<platform::Timer> closeTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MainQueueObservers observers_;
};
