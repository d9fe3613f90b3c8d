#include "platform/paths/Paths.h"

#include "platform/bundle/BuildConfig.h"

#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return fs::temp_directory_path();
}

fs::path xdgDir(const char* variable, const char* fallback) {
    // The base directory rules ignore relative paths.
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    return homeDir() / fallback;
}

fs::path applicationDir(const fs::path& home) {
    fs::path dir = home / buildconfig::applicationBundleIdentifier;
    Paths::ensurePrivateDirectory(dir);
    return dir;
}

} // namespace

fs::path Paths::home() { return homeDir(); }
fs::path Paths::configHome() { return xdgDir("XDG_CONFIG_HOME", ".config"); }
fs::path Paths::dataHome() { return xdgDir("XDG_DATA_HOME", ".local/share"); }
fs::path Paths::cacheHome() { return xdgDir("XDG_CACHE_HOME", ".cache"); }

fs::path Paths::runtimeDir() {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && *value == '/')
        return value;
    return cacheHome();
}

fs::path Paths::applicationConfigDir() { return applicationDir(configHome()); }
fs::path Paths::applicationDataDir() { return applicationDir(dataHome()); }
fs::path Paths::applicationCacheDir() { return applicationDir(cacheHome()); }

bool Paths::ensurePrivateDirectory(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec))
        return true;
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        // Parents that we create are private too; existing ones are left as they are.
        if (!fs::exists(dir.parent_path(), ec) && !ensurePrivateDirectory(dir.parent_path()))
            return false;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return fs::is_directory(dir, ec);
}

} // namespace platform
