#pragma once

#include "platform/json/Json.h"

#include <string>
#include <string_view>

// What never leaves the machine in an error report or an analytics event: the value of a key
// that names a secret or an account uuid, and the query of a web address (which may carry a user
// name, an account uuid or a link token).

inline constexpr const char* redactedValue = "[redacted]";

// True when the key, ignoring case, "_" and "-", contains "password", "passwd", "secret",
// "token", "authorization", "credential", "apikey", "privatekey" or "uuid".
bool isSecretKey(std::string_view key);

// An http or https address without its query and fragment; any other text unchanged.
std::string withoutQuery(std::string_view text);

// A copy of the value where, at any depth, the value under a secret key is `redactedValue` and
// every text is passed through withoutQuery.
platform::json::Json redactedSecrets(const platform::json::Json& value);
