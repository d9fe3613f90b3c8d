#pragma once

#include "app/connection/ZephConnectionState.h"
#include "platform/notifications/NotificationCenter.h"

#include <cstdint>
#include <optional>

// What the main window and the status item read of a "ZephVPNStateNotification": the state and
// the code of the error it carries. The notification's object is the facade's ConnectionInfo;
// any other object reads as nothing.
struct ZephStateNotice {
    static constexpr const char* notificationName = "ZephVPNStateNotification";

    ZephConnectionState state = ZephConnectionState::Disconnected;
    std::optional<std::int64_t> errorCode;

    // Safe from any thread.
    static std::optional<ZephStateNotice> read(const platform::Notification& notification);
};
