/*
 * Sorts an engine error into one of two refusals that the user can lift, then turns that refusal
 * into a log line and a notification. tell() acts only on what kind() recognises; for other errors
 * it returns false and leaves no trace, so the caller can still handle them. No state is kept
 * between calls.
 */
#include "app/connection/EngineRefusal.h"

#include "app/connection/ZephNotificationName.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "frameworks/ZephSDK/ZephVPNError.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/Paths.h"

#include <string>

std::optional<EngineRefusal::Kind> EngineRefusal::kind(const platform::Error& error) {
    // An error code has meaning only within its domain, so the same number from another domain
    // must not match.
    if (error.domain != zephsdk::zephVPNErrorDomain)
        return std::nullopt;
    switch (static_cast<zephsdk::ZephVPNError>(error.code)) {
    case zephsdk::ZephVPNError::credentialsRequired:
        return Kind::credentialsRequired;
    case zephsdk::ZephVPNError::secretKeyRequired:
        return Kind::keysUnavailable;
    default:
        return std::nullopt;
    }
}

bool EngineRefusal::tell(const platform::Error& error, std::string_view what) {
    const auto refusal = kind(error);
    if (!refusal)
        return false;
    const std::string refused = "velmora: the " + std::string(what) + " was refused: ";
    auto& center = platform::NotificationCenter::defaultCenter();
    if (*refusal == Kind::credentialsRequired) {
        platform::printLine(refused + "no VPN credentials are stored; sign in again");
        center.post(notificationName(ZephNotificationName::credentialsRequired));
        return true;
    }
    // The key was read at the start; the file is looked at now only to say why.
    KeysUnavailable keys{VelmoraKeys::keysFile(), std::nullopt};
    keys.anotherUsers = platform::Paths::anotherUsersOnTheWay(keys.keysFile);
    // The file may have become readable since the start; problem() is then empty and the line says
    // the key was missing at the start.
    const auto problem = VelmoraKeys::problem();
    platform::printLine(
        refused + "the engine has no secret key (" +
        problem.value_or("the keys file " + keys.keysFile.string() + " had none at the start") +
        ")");
    center.post(notificationName(ZephNotificationName::keysUnavailable), keys);
    return true;
}
