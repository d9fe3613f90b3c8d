#pragma once

#include "platform/error/Error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// A program started when the user logs in, registered as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, which runs the item's executable.
class LoginItem {
public:
    LoginItem(std::string identifier, std::filesystem::path executable, std::string displayName);

    // The login launcher of the running application, registered under the launcher bundle
    // identifier. The installed layout (and the build tree) puts the launcher at
    // <prefix>/Library/LoginItems/VelmoraLauncher for the application <prefix>/bin/velmora.
    static LoginItem launcherOfMainApplication();
    // Where that layout puts the launcher of the application executable `applicationExecutable`.
    static std::filesystem::path
    launcherPathForApplication(const std::filesystem::path& applicationExecutable);

    std::filesystem::path autostartEntryPath() const;

    // Writes (enabled) or removes (disabled) the autostart entry. No value on success; an error,
    // with the entry left as it was, when the identifier is not a plain file name, the executable
    // is missing or not executable (enabling only), or the file operation fails. Disabling an
    // item that has no entry succeeds.
    [[nodiscard]] std::optional<Error> setEnabled(bool enabled) const;

    static constexpr const char* errorDomain = "LoginItem";
    enum ErrorCode : std::int64_t {
        invalidItem = 1,
        executableMissing = 2,
        fileOperationFailed = 3
    };

private:
    std::string entryText() const;

    std::string identifier_;
    std::filesystem::path executable_;
    std::string displayName_;
};

} // namespace platform
