#pragma once

#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The body of the refer-a-friend reply; every key is required.
struct ReferAFriendResponseModel {
    std::int64_t invitesAvailable = 0;
    std::int64_t invitesSent = 0;
    std::string referralLink;
    static const std::array<std::string_view, 3>& codingKeys();
};
void from_json(const platform::json::Json& json, ReferAFriendResponseModel& reply);
void to_json(platform::json::Json& json, const ReferAFriendResponseModel& reply);

// The refer-a-friend page's model: the invitation counts and the account's referral link
// ("/user/referafriend"), and the page's three events.
class ReferAFriendModel : public std::enable_shared_from_this<ReferAFriendModel> {
public:
    using Completion =
        std::function<void(platform::objectstore::Result<ReferAFriendResponseModel>)>;

    ReferAFriendModel(std::shared_ptr<Networking> networkingManager, User user,
                      EventTracker eventTracker, PreservedPreferences preservedPreferences);

    // POST with "username" and "uuid" over the common parameters. On success the link is stored
    // for the VPN account, then the completion runs; on failure the failure event is sent, then
    // the completion runs, and nothing is stored.
    void fetchReferralDetails(Completion completion);
    void trackShareClicked();
    void trackViewed();
    void trackInviteFailed(const platform::Error& error);

    // A count as the page shows it: at least two digits ("05", "123").
    static std::string countText(std::int64_t count);

    const PreservedPreferences& preservedPreferences() const { return preservedPreferences_; }

private:
    std::shared_ptr<Networking> networkingManager_;
    User user_;
    EventTracker eventTracker_;
    PreservedPreferences preservedPreferences_;
};
