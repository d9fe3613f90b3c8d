#pragma once

#include "platform/defaults/UserDefaults.h"

#include <optional>
#include <string>

// Stores the text under `key`; none removes the key.
inline void setOptionalText(platform::UserDefaults& defaults, const std::string& key,
                            const std::optional<std::string>& text) {
    if (text)
        defaults.set(key, *text);
    else
        defaults.removeObjectForKey(key);
}
