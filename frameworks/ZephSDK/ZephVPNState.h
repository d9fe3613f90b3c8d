#pragma once

#include <cstdint>

namespace zephsdk {

// The engine's state, as `getCurrentVPNStatus` answers it and the state-changed handler reports
// it. The status query answers disconnected, connecting (through every step of an attempt),
// connected or disconnecting; the handler also reports the redial to a fallback protocol
// (reasserting) and the start of a reconnect (reconnecting).
enum class ZephVPNState : std::int64_t {
    invalid = 0,
    disconnected = 1,
    connecting = 2,
    connected = 3,
    reasserting = 4,
    disconnecting = 5,
    reconnecting = 12,
};

} // namespace zephsdk
