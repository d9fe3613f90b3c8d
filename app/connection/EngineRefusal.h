#pragma once

#include "platform/error/Error.h"

#include <filesystem>
#include <optional>
#include <string_view>

// The engine's refusals of a connect or a reconnect that only the user can lift, outside the
// connection: it holds no VPN credentials (5010: the stored password is gone, sign in again), or
// it was set up without its secret key (5001: the keys file could not be read at the start, as
// when the settings folder belongs to another user). No caller's error table knows them, so they
// are decided here for every connect and reconnect, logged, and posted whoever asked:
// "ZephCredentialsRequiredNotification" (no object) and "ZephKeysUnavailableNotification" (a
// KeysUnavailable). The dashboard tells them.
class EngineRefusal {
public:
    enum class Kind { credentialsRequired, keysUnavailable };

    // The object of "ZephKeysUnavailableNotification".
    struct KeysUnavailable {
        std::filesystem::path keysFile;
        // The file or folder on the keys file's way that belongs to another user, if one does.
        std::optional<std::filesystem::path> anotherUsers;
    };

    // Which of them `error` is; nothing for any other error.
    static std::optional<Kind> kind(const platform::Error& error);
    // Logs the refusal of `what` ("connect", "reconnect") and posts its notification when
    // `error` is one of them; false, and nothing done, otherwise.
    static bool tell(const platform::Error& error, std::string_view what);
};
