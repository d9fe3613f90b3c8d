#pragma once

#include <cstdint>

namespace zephsdk {

// Why a connection ended, as the connection details report it.
enum class ZephDisconnectionType : std::int64_t {
    // The connection dropped without being asked to.
    dropped = 0,
    // The user disconnected or cancelled.
    user = 1,
    // The connection was ended to make way for another one (a connect or reconnect while
    // connected).
    connectionOverConnection = 2,
};

} // namespace zephsdk
