/*
 * Runs the question asked during a session and records its answer. configure decides between the
 * question and the thank-you view; thumbsUp and thumbsDown record the like, send the rating event
 * and see to it that the connection's id is stored as rated. They differ in timing: a thumbs-up
 * stores the id straight away in rateGood and may open a follow-up prompt, while a thumbs-down
 * leaves it to the rating sheet's callback. The stored desired-outcome flag steers which question
 * is asked, so rateGood reads the type before changing it.
 */
#include "app/ui/main/DashboardFeedbackModel.h"

#include "app/cloud/ConnectionRatingSheet.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/Localization.h"
#include "app/core/PersonalizeServerModel.h"
#include "app/ui/main/ConnectionModel.h"
#include "app/ui/main/FeedbackContainerModel.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/PromptAlert.h"

DashboardFeedbackModel::DashboardFeedbackModel(std::shared_ptr<ZephDashboardControl> zeph,
                                               EventTracker eventTracker)
    : zeph_(std::move(zeph)), eventTracker_(std::move(eventTracker)) {}

DashboardFeedbackModel::FeedbackType DashboardFeedbackModel::feedback() const {
    return preservedPreference_.desiredOutcomeAchieved() ? FeedbackType::Rating : FeedbackType::DO;
}

const char* DashboardFeedbackModel::rawValue(FeedbackType type) {
    return type == FeedbackType::DO ? "DO" : "rating";
}

std::string DashboardFeedbackModel::feedbackText() const {
    return Localization::localizedString(feedback() == FeedbackType::DO
                                             ? "connection.feedback.text.desired.outcome"
                                             : "connection.feedback.text.rating");
}

bool DashboardFeedbackModel::rated() const {
    return FeedbackContainerModel::connectionRated(appPreference_);
}

// The rated state is read once, before the event and the notice go out, so the returned value is
// the one the decision was based on.
bool DashboardFeedbackModel::configure() {
    const bool wasRated = rated();
    if (!wasRated) {
        trackPromptShown(feedback());
        platform::NotificationCenter::defaultCenter().post(ratingsShownNotification);
    }
    return wasRated;
}

void DashboardFeedbackModel::trackPromptShown(FeedbackType type) {
    eventTracker_.track(
        EventTracker::Event::viewSessionPrompt,
        alertsupport::connectedProperties(
            appPreference_, {{"type", rawValue(type)}, {"prompt-type", "in-session"}}));
}

// Optional details that are missing are sent as empty strings; without an engine a default
// ConnectionInfo supplies the values.
void DashboardFeedbackModel::trackRating(bool good, FeedbackType type) {
    const auto info = zeph_ ? zeph_->connectionInfo() : ConnectionInfo{};
    eventTracker_.track(
        EventTracker::Event::rateSession,
        alertsupport::connectedProperties(
            appPreference_, {{"server_ip", info.connectedIp.value_or("")},
                             {"server_dns", info.connectionDns.value_or("")},
                             {"selected_protocol_name", info.selectedProtocol},
                             {"dialed_protocol_name", info.dialedProtocol.value_or("")},
                             {"type", rawValue(type)},
                             {"prompt-type", "in-session"},
                             {"rating", good ? "good" : "bad"}}));
}

void DashboardFeedbackModel::recordLiked(bool liked) {
    const auto last = appPreference_.lastConnection();
    PersonalizeServerModel(PreservedPreferences(), AppPreferences())
        .setLiked(last ? last->nasIdentifier.value_or("") : "", liked);
}

// When the outcome is first confirmed the event carries "DO" and only then is the flag set, so
// later questions are ratings. With a weekOfMonth of 5 and no store rating the result is
// rateOnStore; once rated, it is referAFriend until a friend was referred. At 4 or below, or
// without a sign-up date, it is none.
DashboardFeedbackModel::FollowUp DashboardFeedbackModel::rateGood() {
    const auto type = feedback();
    trackRating(true, type);
    // ConnectionModel::feedbackPrompt compares this id, so a connection rated here is not prompted
    // for again when it is disconnected.
    appPreference_.setLastFeedbackConnectionId(appPreference_.onGoingConnectionId());
    if (type == FeedbackType::DO)
        preservedPreference_.setDesiredOutcomeAchieved(true);
    const auto signUp = ConnectionModel().signUpDate();
    if (!signUp || weekOfMonth(*signUp) <= 4)
        return FollowUp::none;
    if (!preservedPreference_.ratedOnStore())
        return FollowUp::rateOnStore;
    if (!preservedPreference_.referredAFriend())
        return FollowUp::referAFriend;
    return FollowUp::none;
}

void DashboardFeedbackModel::showGreetings() {
    platform::NotificationCenter::defaultCenter().post(
        FeedbackContainerModel::ratingsGivenNotification);
}

void DashboardFeedbackModel::thumbsUp() {
    showGreetings();
    recordLiked(true);
    switch (rateGood()) {
    case FollowUp::rateOnStore:
        PromptAlert().showRateOnStore(false, PreservedPreferences(), makeEventTracker());
        break;
    case FollowUp::referAFriend:
        PromptAlert().showReferAFriend(PreservedPreferences(), User(), makeEventTracker());
        break;
    case FollowUp::none:
        break;
    }
}

// The like and the event are recorded at once, but without an installed sheet the method stops
// before the id is stored, so this answer does not mark the connection as rated.
void DashboardFeedbackModel::thumbsDown() {
    recordLiked(false);
    trackRating(false, feedback());
    const auto sheet = ConnectionRatingSheet::installed();
    if (!sheet)
        return;
    // The callback captures a copy of the preferences and calls a static method, so it does not
    // depend on this model still existing.
    sheet->show([appPreference = appPreference_] {
        appPreference.setLastFeedbackConnectionId(appPreference.onGoingConnectionId());
        showGreetings();
    });
}
