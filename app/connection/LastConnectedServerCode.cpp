/*
 * Reads the stored last connection afresh on each call and hands back its server's code.
 */
#include "app/connection/LastConnectedServerCode.h"

#include "app/core/AppPreferences.h"

std::optional<std::string> lastConnectedServerCode() {
    const auto last = AppPreferences().lastConnection();
    if (!last)
        return std::nullopt;
    return last->server->code;
}
