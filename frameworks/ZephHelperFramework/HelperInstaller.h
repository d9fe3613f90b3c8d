#pragma once

#include "helpertool/HelperProtocol.h"
#include "platform/error/Error.h"

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zephhelper {

// Puts the helper daemon, its signature and its systemd units in place below a root folder,
// creates the system group whose members may use the helper (adding the installing user to it)
// and enables the socket that starts the daemon on demand; or removes them again. Needs root.
//
// The daemon is taken only from a source folder that nobody but root and the user who asked can
// change (platform::TrustedTree), and only when its signature names the installing program's
// own signers, signs it as the helper (not as another program of theirs) of a package no older
// than the helpers already installed (by an earlier installation or the Debian package), and
// holds for the bytes copied. The units are written from the installer's own templates; the
// source folder's are never read.
class HelperInstaller {
public:
    struct Layout {
        std::filesystem::path sourceDir; // holds the helper and "<helper>.sig"
        // Who besides root may own the source folder and its files: the user who asked.
        uid_t sourceOwner = 0;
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

    // Removes what `install` puts in place below the layout's root (the daemon, its signature
    // and its units; the group stays) and, when the Debian package's units are there, enables
    // the package's socket again. `removed` receives the files removed (none when nothing was
    // installed). Nothing on success, otherwise what failed.
    static std::optional<platform::Error> uninstall(const Layout& layout,
                                                    std::vector<std::filesystem::path>* removed);

    // Whether the Debian package's helper daemon and its socket unit are installed below
    // `root`: the units that `install` writes take precedence over the package's.
    static bool packageInstalled(const std::filesystem::path& root);

    // Where the helper and its units go below `root`.
    static std::filesystem::path helperPath(const std::filesystem::path& root);
    static std::filesystem::path unitDirectory(const std::filesystem::path& root);
};

} // namespace zephhelper
