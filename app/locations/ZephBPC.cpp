#include "app/locations/ZephBPC.h"

std::optional<ZephBPC::ServerType> ZephBPC::serverType(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return static_cast<ServerType>(rawValue);
}
