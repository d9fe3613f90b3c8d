#pragma once

#include <string_view>

namespace zephcore {

// The kinds of device the inventory is built for; the raw value is a path segment of the
// inventory's addresses.
enum class DeviceTypes { MACOX };

std::string_view rawValue(DeviceTypes type);

} // namespace zephcore
