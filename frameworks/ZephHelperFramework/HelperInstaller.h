#pragma once

#include "helpertool/HelperProtocol.h"
#include "platform/error/Error.h"

#include <filesystem>
#include <optional>
#include <string>

namespace zephhelper {

// Puts the helper daemon, its signature and its systemd units in place below a root folder,
// creates the system group whose members may use the helper (adding the installing user to it)
// and enables the socket that starts the daemon on demand. Needs root.
class HelperInstaller {
public:
    struct Layout {
        std::filesystem::path sourceDir; // holds the helper, "<helper>.sig" and the two units
        std::filesystem::path root = "/";
        std::filesystem::path systemctl = "/usr/bin/systemctl";
        std::string group = HelperProtocol::clientGroup;
        // The user name to add to `group`; empty: nobody.
        std::string member;
        std::filesystem::path groupadd = "/usr/sbin/groupadd";
        std::filesystem::path usermod = "/usr/sbin/usermod";
    };

    // Nothing on success, otherwise what failed (domain "HelperInstaller").
    static std::optional<platform::Error> install(const Layout& layout);

    // Where the helper and its units go below `root`.
    static std::filesystem::path helperPath(const std::filesystem::path& root);
    static std::filesystem::path unitDirectory(const std::filesystem::path& root);
};

} // namespace zephhelper
