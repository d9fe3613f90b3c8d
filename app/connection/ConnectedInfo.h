#pragma once

#include <optional>
#include <string>

// Where the tunnel ended up, as Zeph::getConnectedLocation answers it.
struct ConnectedInfo {
    // "City, CC", the city alone, or the country's name.
    std::optional<std::string> locationName;
    // The connected location's country code.
    std::optional<std::string> isoCode;
    std::optional<std::string> ip;

    friend bool operator==(const ConnectedInfo&, const ConnectedInfo&) = default;
};
