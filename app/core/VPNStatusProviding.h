#pragma once

#include <cstdint>

// What the account-server client asks of the VPN engine: its current connection status. The
// connection subsystem implements it over the SDK's shared manager.
class VPNStatusProviding {
public:
    // The status value of a connected tunnel.
    static constexpr std::int64_t connected = 3;

    virtual ~VPNStatusProviding() = default;
    virtual std::int64_t getCurrentVPNStatus() const = 0;
};
