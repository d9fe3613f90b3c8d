#pragma once

#include <cstdint>
#include <optional>

namespace zephbpc {

// The kinds of inventory entity that a change report names.
enum class InventoryUpdateTypes : std::int64_t {
    ZephCountry = 1,
    ZephCity = 2,
    ZephChannel = 3,
    ZephGroups = 4,
    ZephPackages = 5,
    ZephProtocol = 6,
};

// The kind with that raw value, or nothing.
inline std::optional<InventoryUpdateTypes> inventoryUpdateType(std::int64_t rawValue) {
    if (rawValue < 1 || rawValue > 6)
        return std::nullopt;
    return static_cast<InventoryUpdateTypes>(rawValue);
}

} // namespace zephbpc
