/*
 * Plain holder of three independent optional texts, unset in a new object.
 */
#pragma once

#include <optional>
#include <string>

namespace zephcore {

class AccessTokenModel {
public:
    std::optional<std::string> accessToken;
    std::optional<std::string> resellerId;
    std::optional<std::string> resellerUid;
};

} // namespace zephcore
