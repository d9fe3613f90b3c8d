#pragma once

#include "platform/json/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// Helpers for request bodies. They only build bytes; the caller adds any Content-Type field.
using FormFields = std::vector<std::pair<std::string, std::string>>;

inline constexpr const char* formContentType = "application/x-www-form-urlencoded; charset=utf-8";
inline constexpr const char* jsonContentType = "application/json";

// RFC 3986 percent-encoding: the unreserved characters (A-Z a-z 0-9 - . _ ~) stay as they are,
// every other byte becomes %XX with upper-case hexadecimal digits (a space is %20, never '+').
std::string percentEncode(std::string_view text);

// Decodes %XX escapes; nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

// "name=value&name=value" in the given order, names and values percent-encoded.
std::string formEncode(const FormFields& fields);

// The fields of a form body, in order, with '+' read as a space; nothing when an escape is
// malformed.
std::optional<FormFields> formDecode(std::string_view body);

// The value as compact JSON text; nothing when a string in it is not valid UTF-8.
std::optional<std::string> jsonBody(const json::Json& value);

} // namespace platform
