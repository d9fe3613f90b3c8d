/*
 * Checks both ends before the cast: 6 converts, -1 and 7 do not; a new last enumerator must move
 * the bound.
 */
#include "app/connection/ZephConnectionState.h"

std::optional<ZephConnectionState> zephConnectionState(std::int64_t rawValue) {
    if (rawValue < 0 ||
        rawValue > static_cast<std::int64_t>(ZephConnectionState::UnableToAccessInternet))
        return std::nullopt;
    return static_cast<ZephConnectionState>(rawValue);
}
