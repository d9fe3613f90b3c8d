#pragma once

#include <optional>
#include <string>

namespace zephcore {

// The API addresses that token validation uses: the two base addresses (each ending with a
// slash) and the path of the access-token endpoint (no leading slash).
class ApiBaseUrlModel {
public:
    std::optional<std::string> base_url;
    std::optional<std::string> secondary_base_url;
    std::optional<std::string> auth_accessToken;
};

} // namespace zephcore
