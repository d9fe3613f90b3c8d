/*
 * Plain settings holder; the texts start unset and the flag false.
 */
#pragma once

#include <optional>
#include <string>

namespace zephcore {

class ZephConfiguration {
public:
    std::optional<std::string> secretKey;
    std::optional<std::string> baseUrl;
    bool persistVPNDetails = false;
};

} // namespace zephcore
