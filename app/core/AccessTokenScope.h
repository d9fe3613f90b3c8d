#pragma once

#include "app/core/RawText.h"

// The OAuth scope of a client-credential token: the scope text sent to the token server and the
// last part of the keychain key under which the token is kept.
enum class AccessTokenScope { User, Authorization, Device, None };

template <> struct RawTexts<AccessTokenScope> {
    static constexpr std::array<std::string_view, 4> values = {
        "dialer-api/user", "dialer-api/authorization", "dialer-api/device", ""};
};
