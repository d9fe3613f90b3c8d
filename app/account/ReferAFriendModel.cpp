/*
 * Fetches an account's referral details, keeps the referral link in the preferences and reports
 * the page's events. A fetch goes out through the networking client; its reply is decoded by
 * from_json, then either stored or reported as a failure, and in both cases passed on to the
 * caller's completion. The tracking methods only send events and change nothing in the model.
 */
#include "app/account/ReferAFriendModel.h"

#include "app/account/AccountParameters.h"
#include "platform/json/Json.h"

#include <cstdio>

namespace pjson = platform::json;

const std::array<std::string_view, 3>& ReferAFriendResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 3> keys = {"invites_available", "invites_sent",
                                                             "referral_link"};
    return keys;
}

void from_json(const platform::json::Json& json, ReferAFriendResponseModel& reply) {
    reply.invitesAvailable = pjson::getInt64(json, "invites_available");
    reply.invitesSent = pjson::getInt64(json, "invites_sent");
    reply.referralLink = pjson::getString(json, "referral_link");
}

void to_json(platform::json::Json& json, const ReferAFriendResponseModel& reply) {
    json = {{"invites_available", reply.invitesAvailable},
            {"invites_sent", reply.invitesSent},
            {"referral_link", reply.referralLink}};
}

ReferAFriendModel::ReferAFriendModel(std::shared_ptr<Networking> networkingManager, User user,
                                     EventTracker eventTracker,
                                     PreservedPreferences preservedPreferences)
    : networkingManager_(std::move(networkingManager)), user_(std::move(user)),
      eventTracker_(std::move(eventTracker)),
      preservedPreferences_(std::move(preservedPreferences)) {}

// The model must already be owned by a shared_ptr, because the reply handler takes
// shared_from_this() to keep it alive until the reply. The completion is called unchecked, so it
// must not be empty.
void ReferAFriendModel::fetchReferralDetails(Completion completion) {
    networkingManager_->request<ReferAFriendResponseModel>(
        networkingManager_->makeURL(Endpoint::referAFriend), Endpoint::referAFriend,
        platform::HttpMethod::Post, accountParameters(user_),
        [self = shared_from_this(), completion = std::move(completion)](
            platform::objectstore::Result<ReferAFriendResponseModel> result) {
            // Storing and tracking come before the completion because the result is moved into it;
            // by then the caller can also read the new link from preservedPreferences().
            if (result.ok())
                self->preservedPreferences_.setReferralLink(result.value().referralLink);
            else
                self->trackInviteFailed(result.error());
            completion(std::move(result));
        });
}

void ReferAFriendModel::trackViewed() {
    eventTracker_.track(EventTracker::Event::viewReferAFriend,
                        EventTracker::Properties{{"selected_interface_screen", "Dashboard"},
                                                 {"selected_interface", "Menu button"},
                                                 {"initiated_by", "User"}});
}

void ReferAFriendModel::trackShareClicked() {
    eventTracker_.track(EventTracker::Event::clickReferAFriend,
                        EventTracker::Properties{{"selected_interface_screen", "Refer a friend"},
                                                 {"selected_interface", "Share button"},
                                                 {"initiated_by", "User"}});
}

// fetchReferralDetails already calls this for its own errors, so a completion that called it again
// would send the event twice.
void ReferAFriendModel::trackInviteFailed(const platform::Error& error) {
    EventTracker::Properties properties;
    properties["reason"] = error.message;
    properties["code"] = error.code;
    eventTracker_.track(EventTracker::Event::failReferAFriendInvite, properties);
}

// The width is a minimum that counts a minus sign: 5 gives "05", 123 gives "123" and -5 stays
// "-5". The longest 64-bit value takes 20 characters and the terminator, which fits the 24 bytes.
std::string ReferAFriendModel::countText(std::int64_t count) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(count));
    return buffer;
}
