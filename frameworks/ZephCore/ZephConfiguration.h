#pragma once

#include <optional>
#include <string>

namespace zephcore {

// The configuration that the host gives the VPN engine and the inventory library.
class ZephConfiguration {
public:
    // The key that authorises the host; the token service asks for it.
    std::optional<std::string> secretKey;
    // A base address of the inventory API that overrides the API-URL document's.
    std::optional<std::string> baseUrl;
    // Whether the VPN engine keeps the connection details it was given between runs.
    bool persistVPNDetails = false;
};

} // namespace zephcore
