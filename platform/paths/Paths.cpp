#include "platform/paths/Paths.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/log/Log.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// The user database's home of the user this program runs as.
std::optional<fs::path> databaseHome() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir && *pw->pw_dir)
        return fs::path(pw->pw_dir);
    return std::nullopt;
}

// Prints `line` the first time it is told about `subject` in this process.
void tellOnce(const std::string& subject, const std::string& line) {
    static std::mutex toldMutex;
    static std::set<std::string> told;
    const std::lock_guard lock(toldMutex);
    if (told.insert(subject).second)
        printLine(line);
}

// Whether the folder the environment names may be used: it is not there yet, or it belongs to
// the user this program runs as. A program that root runs with another user's environment
// (sudo -E keeps it) must neither take that user's settings for its own nor change them.
bool ownFolder(const char* variable, const fs::path& dir) {
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0 || status.st_uid == ::geteuid())
        return true;
    tellOnce(variable, std::string("velmora: ") + variable + " names " + dir.string() +
                           ", which belongs to another user (uid " + std::to_string(status.st_uid) +
                           "); this program keeps to its own");
    return false;
}

// A folder the environment names, and whether it may be used.
struct NamedFolder {
    fs::path folder;
    bool own = false;
};

// The HOME the environment names, when it is set.
std::optional<NamedFolder> environmentHome() {
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return std::nullopt;
    const auto own = databaseHome();
    return NamedFolder{home, (own && fs::path(home) == *own) || ownFolder("HOME", home)};
}

std::atomic<Paths::RealHomeGuard> realHomeGuard{nullptr};

fs::path homeDir() {
    const auto own = databaseHome();
    const auto home = environmentHome();
    if (home && home->own && home->folder != own)
        return home->folder;
    if (!own)
        return fs::temp_directory_path();
    if (const auto guard = realHomeGuard.load())
        guard(*own);
    return *own;
}

// The folder an XDG variable names, when it names one (the base directory rules ignore relative
// paths).
std::optional<NamedFolder> environmentXdgDir(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || *value != '/')
        return std::nullopt;
    return NamedFolder{value, ownFolder(variable, value)};
}

fs::path xdgDir(const char* variable, const char* fallback) {
    if (const auto dir = environmentXdgDir(variable); dir && dir->own)
        return dir->folder;
    return homeDir() / fallback;
}

// Takes the group's and others' access away from a folder of this user's that was opened to
// them by hand, so that nothing in it can be read, held or replaced by another user.
void keepPrivate(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) != 0) {
        char modes[24];
        std::snprintf(modes, sizeof modes, "mode %04o", unsigned(status.st_mode & 07777));
        if (::fchmod(fd, status.st_mode & 07700) == 0)
            printLine("velmora: " + dir.string() + " was open to other users (" + modes +
                      "); it is now 0700");
        else
            tellOnce(dir.string(), "velmora: " + dir.string() + " is open to other users (" +
                                       modes +
                                       ") and cannot be made private: " + std::strerror(errno));
    }
    if (fd >= 0)
        ::close(fd);
}

fs::path applicationDir(const fs::path& home) {
    fs::path dir = home / buildconfig::applicationBundleIdentifier;
    Paths::ensurePrivateDirectory(dir);
    return dir;
}

} // namespace

fs::path Paths::home() {
    return homeDir();
}
fs::path Paths::configHome() {
    return xdgDir("XDG_CONFIG_HOME", ".config");
}
fs::path Paths::dataHome() {
    return xdgDir("XDG_DATA_HOME", ".local/share");
}
fs::path Paths::cacheHome() {
    return xdgDir("XDG_CACHE_HOME", ".cache");
}

fs::path Paths::runtimeDir() {
    if (const char* value = std::getenv("XDG_RUNTIME_DIR");
        value && *value == '/' && ownFolder("XDG_RUNTIME_DIR", value))
        return value;
    return cacheHome();
}

std::optional<Paths::RefusedFolder> Paths::refusedConfigFolder() {
    const char* variable = "XDG_CONFIG_HOME";
    auto named = environmentXdgDir(variable);
    if (!named) {
        variable = "HOME";
        named = environmentHome();
    }
    if (!named || named->own)
        return std::nullopt;
    return RefusedFolder{variable, named->folder};
}

fs::path Paths::applicationConfigDir() {
    fs::path dir = applicationDir(configHome());
    keepPrivate(dir);
    return dir;
}
fs::path Paths::applicationDataDir() {
    return applicationDir(dataHome());
}
fs::path Paths::applicationCacheDir() {
    return applicationDir(cacheHome());
}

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

void Paths::setRealHomeGuardForTesting(RealHomeGuard guard) {
    realHomeGuard = guard;
}

std::optional<fs::path> Paths::anotherUsersOnTheWay(const fs::path& path) {
    std::optional<fs::path> outermost;
    for (fs::path at = path;; at = at.parent_path()) {
        // What cannot be seen (inside a folder this user may not enter) is passed over.
        if (struct stat status{}; ::lstat(at.c_str(), &status) == 0) {
            if (status.st_uid == ::geteuid())
                return outermost;
            outermost = at;
        }
        if (at.empty() || at == at.parent_path())
            return std::nullopt;
    }
}

} // namespace platform
