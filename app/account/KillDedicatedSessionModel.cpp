/*
 * Sends the request that ends a dedicated-IP session and records the events around it.
 * killSession() builds the parameters from the held user and passes the caller's completion
 * straight to the networking layer. The tracking functions are static and separate: killSession()
 * records nothing itself, so its caller has to report the outcome.
 */
#include "app/account/KillDedicatedSessionModel.h"

#include "app/account/AccountParameters.h"
#include "platform/json/Json.h"

const std::array<std::string_view, 1>&
KillDedicatedSessionModel::KillDedicatedSessionResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 1> keys = {"emptyBody"};
    return keys;
}

void from_json(const platform::json::Json& json,
               KillDedicatedSessionModel::KillDedicatedSessionResponseModel& reply) {
    // An empty object counts as success, while an array, a text or null throws and so is not taken
    // for a finished kill. The member is set, not read.
    if (!json.is_object())
        throw platform::json::DecodeError("body", "expected an object");
    reply.emptyBody = 1;
}

void to_json(platform::json::Json& json,
             const KillDedicatedSessionModel::KillDedicatedSessionResponseModel& reply) {
    json = {{"emptyBody", reply.emptyBody}};
}

KillDedicatedSessionModel::KillDedicatedSessionModel(std::shared_ptr<Networking> networkingManager,
                                                     User user)
    : networkingManager_(std::move(networkingManager)), user_(std::move(user)) {}

void KillDedicatedSessionModel::killSession(const std::string& serverIp,
                                            Completion completion) const {
    // The account parameters and the server address go in the POST body; the URL gets none. The
    // completion does not hold this model, so the caller must keep alive whatever its completion
    // uses.
    networkingManager_->request<KillDedicatedSessionResponseModel>(
        networkingManager_->makeURL(Endpoint::killSession), Endpoint::killSession,
        platform::HttpMethod::Post, accountParameters(user_, {{"server_ip", serverIp}}),
        std::move(completion));
}

void KillDedicatedSessionModel::trackKillProceed() {
    EventTracker().track(EventTracker::Event::proceedKillDedicatedipSession);
}

void KillDedicatedSessionModel::trackSessionKilled() {
    EventTracker().track(EventTracker::Event::doneKillDedicatedipSession);
}

void KillDedicatedSessionModel::trackKillFailed(const platform::Error& error) {
    // The failure's message is the only detail sent; its code is not.
    EventTracker().track(EventTracker::Event::failKillDedicatedipSession,
                         EventTracker::Properties{{"reason", error.message}});
}

void KillDedicatedSessionModel::trackPopupViewed() {
    EventTracker().track(EventTracker::Event::viewKillDedicatedipSessionPopup);
}
