#pragma once

#include "platform/defaults/DefaultsValue.h"

#include <optional>
#include <string>

namespace platform {

// The stored form of a defaults value: a small JSON document with a type tag, for example
// {"int":3} or {"data":"AAEC"}.
std::string encodeDefaultsValue(const DefaultsValue& value);
std::optional<DefaultsValue> decodeDefaultsValue(const std::string& text);

} // namespace platform
