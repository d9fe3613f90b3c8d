#pragma once

#include <cstdint>

namespace zephcore {

// Tags that select the servers of a smart connection; the raw value is what travels.
enum class ZephSmartConnectTag : std::int64_t {
    automatic = 0,
    streaming = 1,
    p2p = 2,
    gaming = 3,
    privacy = 4,
    security = 5,
    residential = 6,
    standard = 7,
};

} // namespace zephcore
