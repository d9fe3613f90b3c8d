#pragma once

#include <cstdint>
#include <optional>

// The application's picture of the VPN connection, as every screen reacts to it. The numbers
// are fixed: observers compare and group them (0 and 6 show as connected, 1 and 2 as
// connecting, 3 and 5 as disconnected, 4 as disconnecting). The engine's own status integers
// are zephsdk::ZephVPNState, a different coding.
enum class ZephConnectionState : std::int64_t {
    Connected = 0,
    Connecting = 1,
    Redialing = 2,
    Disconnected = 3,
    Disconnecting = 4, // never posted; kept for display
    DialFailed = 5,
    UnableToAccessInternet = 6,
};

// The state of a stored integer; nothing outside 0 to 6.
std::optional<ZephConnectionState> zephConnectionState(std::int64_t rawValue);
