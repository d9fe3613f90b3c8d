/*
 * Switches a program's start at login on or off by writing or deleting one desktop entry. The
 * constructor stores its fields unchecked; setEnabled validates them, then builds the entry's path
 * and text and replaces the file atomically. Backslashes and shell characters are escaped on the
 * way into the text, while control characters are refused.
 */
#include "platform/loginitems/LoginItem.h"

#include "platform/bundle/Bundle.h"
#include "platform/paths/Paths.h"
#include "platform/posix/AtomicFile.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* launcherExecutableName = "VelmoraLauncher";

bool hasControlCharacter(const std::string& text) {
    // The cast matters: where char is signed, a UTF-8 byte such as 0xc3 would be negative and
    // count as a control character.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// With no slash and no leading dot, the name cannot lead out of the autostart directory or make a
// hidden file.
bool isPlainFileName(const std::string& identifier) {
    return !identifier.empty() && identifier.front() != '.' &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
           });
}

// A desktop-entry string value: a backslash is written as two.
std::string escapedString(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The program of an Exec key as one quoted argument, so spaces and shell characters in the path
// stay part of it: inside the quotes '"', '`', '$' and '\' get a backslash, '%' is doubled (it
// would start a field code), and the string escape of the value applies on top.
std::string execArgument(const std::string& path) {
    // For example, a$b becomes "a\$b" and then, with the string escape, "a\\$b" in the file. A
    // backslash in the path ends up as four, and 50% as 50%%.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        else if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapedString(quoted);
}

Error fileError(const std::string& what, const fs::path& path, int code) {
    return Error(LoginItem::errorDomain, LoginItem::fileOperationFailed,
                 what + " " + path.string() + ": " + std::strerror(code));
}

} // namespace

LoginItem::LoginItem(std::string identifier, fs::path executable, std::string displayName)
    : identifier_(std::move(identifier)), executable_(std::move(executable)),
      displayName_(std::move(displayName)) {}

LoginItem LoginItem::launcherOfMainApplication() {
    std::error_code ec;
    // If the link cannot be read the executable stays empty: enabling is then refused because the
    // path is not absolute, while disabling still works.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const auto bundle = Bundle::main();
    return LoginItem(bundle->launcherBundleIdentifier(),
                     ec ? fs::path() : launcherPathForApplication(self), bundle->applicationName());
}

fs::path LoginItem::launcherPathForApplication(const fs::path& applicationExecutable) {
    return applicationExecutable.parent_path().parent_path() / "Library" / "LoginItems" /
           launcherExecutableName;
}

fs::path LoginItem::autostartEntryPath() const {
    return Paths::configHome() / "autostart" / (identifier_ + ".desktop");
}

// Each key must stay on one line. The escaping doubles backslashes but leaves line feeds alone, so
// this relies on setEnabled refusing control characters first.
std::string LoginItem::entryText() const {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapedString(displayName_) +
           "\n"
           "Exec=" +
           execArgument(executable_.string()) +
           "\n"
           "Terminal=false\n";
}

std::optional<Error> LoginItem::setEnabled(bool enabled) const {
    // Checked for removal too, since the identifier names the file to delete.
    if (!isPlainFileName(identifier_))
        return Error(errorDomain, invalidItem, "not a login item identifier: " + identifier_);
    const fs::path entry = autostartEntryPath();
    if (!enabled) {
        std::error_code ec;
        // A missing file sets no error code, which is why disabling twice succeeds.
        fs::remove(entry, ec);
        if (ec)
            return fileError("cannot remove", entry, ec.value());
        return std::nullopt;
    }
    const std::string program = executable_.string();
    if (!executable_.is_absolute() || hasControlCharacter(program) ||
        hasControlCharacter(displayName_))
        return Error(errorDomain, invalidItem, "cannot register " + program);
    std::error_code ec;
    // A directory can pass the X_OK test as well, hence the check for a regular file.
    if (!fs::is_regular_file(executable_, ec) || ::access(program.c_str(), X_OK) != 0)
        return Error(errorDomain, executableMissing, "no login item at " + program);
    // Directories that already exist are no error, and the call sets ec afresh.
    fs::create_directories(entry.parent_path(), ec);
    if (ec)
        return fileError("cannot create", entry.parent_path(), ec.value());
    if (auto failure = replaceFileAtomically(entry, entryText(), 0644))
        return Error(errorDomain, fileOperationFailed, *failure);
    return std::nullopt;
}

} // namespace platform
