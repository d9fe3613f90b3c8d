/*
 * Plain holder of three optional texts, where unset differs from empty.
 */
#pragma once

#include <optional>
#include <string>

namespace zephcore {

class ApiBaseUrlModel {
public:
    std::optional<std::string> base_url;
    std::optional<std::string> secondary_base_url;
    std::optional<std::string> auth_accessToken;
};

} // namespace zephcore
