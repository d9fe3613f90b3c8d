#pragma once

#include "platform/json/Json.h"

#include <array>
#include <string>
#include <string_view>

// The account server's answer to the cloud-token request: the custom sign-in token of the
// cloud document database ({"token": text}).
struct CloudToken {
    std::string token;

    static const std::array<std::string_view, 1>& codingKeys() {
        static constexpr std::array<std::string_view, 1> keys = {"token"};
        return keys;
    }
};

// Strict: "token" must be present and a text.
void from_json(const platform::json::Json& json, CloudToken& value);
