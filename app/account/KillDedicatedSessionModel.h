#pragma once

#include "app/core/EventTracker.h"
#include "app/core/Networking.h"
#include "app/core/User.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Ends the session that holds the account's dedicated IP address ("/user/killsession"), and the
// four events of the sheet that offers it.
class KillDedicatedSessionModel {
public:
    // The reply body: any JSON object; its members are not read.
    struct KillDedicatedSessionResponseModel {
        std::int64_t emptyBody = 1;
        static const std::array<std::string_view, 1>& codingKeys();
    };
    using Completion =
        std::function<void(platform::objectstore::Result<KillDedicatedSessionResponseModel>)>;

    KillDedicatedSessionModel(std::shared_ptr<Networking> networkingManager, User user);

    // POST with "username", "uuid" and "server_ip" over the common parameters; the result goes
    // to the completion unchanged (on the main queue).
    void killSession(const std::string& serverIp, Completion completion) const;

    static void trackKillProceed();
    static void trackSessionKilled();
    static void trackKillFailed(const platform::Error& error);
    static void trackPopupViewed();

private:
    std::shared_ptr<Networking> networkingManager_;
    User user_;
};

void from_json(const platform::json::Json& json,
               KillDedicatedSessionModel::KillDedicatedSessionResponseModel& reply);
void to_json(platform::json::Json& json,
             const KillDedicatedSessionModel::KillDedicatedSessionResponseModel& reply);
