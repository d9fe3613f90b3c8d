#pragma once

#include <cstdint>

// The application's connection state, the state of "ZephVPNStateNotification". Not the engine's
// status integers (3 connected, 2 connecting), which are a coding of their own.
enum class ZephConnectionState : std::int64_t {
    Connected = 0,
    Connecting = 1,
    Redialing = 2,
    Disconnected = 3,
    Disconnecting = 4,
    DialFailed = 5,
    UnableToAccessInternet = 6
};
