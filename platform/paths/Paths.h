#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The application's per-user directories, following the XDG base directory rules. The
// `application…Dir` accessors create their folder (mode 0700) when it is missing.
class Paths {
public:
    static std::filesystem::path home();       // $HOME, else the user database's home
    static std::filesystem::path configHome(); // $XDG_CONFIG_HOME, else ~/.config
    static std::filesystem::path dataHome();   // $XDG_DATA_HOME, else ~/.local/share
    static std::filesystem::path cacheHome();  // $XDG_CACHE_HOME, else ~/.cache
    static std::filesystem::path runtimeDir(); // $XDG_RUNTIME_DIR, else the cache home

    // A folder the environment names that belongs to another user, and so is not used.
    struct RefusedFolder {
        std::string variable; // "XDG_CONFIG_HOME", "HOME"
        std::filesystem::path folder;
        friend bool operator==(const RefusedFolder&, const RefusedFolder&) = default;
    };
    // The folder the environment names for the settings (XDG_CONFIG_HOME, else HOME) when it
    // belongs to another user, so that configHome() is this user's own instead; nothing otherwise.
    static std::optional<RefusedFolder> refusedConfigFolder();

    // <home>/<application bundle identifier>, created 0700 when missing. The settings folder
    // (config) is made 0700 too when it is this user's and others may enter it.
    static std::filesystem::path applicationConfigDir();
    static std::filesystem::path applicationDataDir();
    static std::filesystem::path applicationCacheDir();

    // Creates `dir` and its missing parents with mode 0700; returns false on failure.
    static bool ensurePrivateDirectory(const std::filesystem::path& dir);

    // The outermost file or folder on the way to `path` (itself included) that belongs to another
    // user than the one this program runs as, below the nearest folder of this user's that holds
    // it (as a run with sudo -E leaves them in a user's own folder); nothing when there is none,
    // or when no folder of this user's holds `path`.
    static std::optional<std::filesystem::path>
    anotherUsersOnTheWay(const std::filesystem::path& path);

    // Tests: `guard` is called with the user database's home (the real one) whenever a lookup
    // would use it (HOME unset, another user's, or naming it), before anything is made there.
    using RealHomeGuard = void (*)(const std::filesystem::path& home);
    static void setRealHomeGuardForTesting(RealHomeGuard guard);
};

} // namespace platform
