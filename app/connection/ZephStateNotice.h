#pragma once

#include "app/connection/ZephConnectionState.h"
#include "platform/notifications/NotificationCenter.h"

#include <cstdint>
#include <optional>

// What the main window and the status item read of a "ZephVPNStateNotification": the state and
// the code of the error it carries. The notification's object is the facade's connection info;
// the facade installs the reader of that object at start-up. Until then, and for an object the
// reader does not know, a notice reads as nothing.
struct ZephStateNotice {
    static constexpr const char* notificationName = "ZephVPNStateNotification";

    ZephConnectionState state = ZephConnectionState::Disconnected;
    std::optional<std::int64_t> errorCode;

    using Reader = std::optional<ZephStateNotice> (*)(const platform::Notification& notification);

    // Safe from any thread.
    static std::optional<ZephStateNotice> read(const platform::Notification& notification);
    // nullptr goes back to reading nothing.
    static void installReader(Reader reader);
};
