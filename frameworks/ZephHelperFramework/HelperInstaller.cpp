#include "frameworks/ZephHelperFramework/HelperInstaller.h"

#include "helpertool/HelperInfo.h"
#include "platform/posix/Process.h"

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace zephhelper {

namespace {

constexpr const char* errorDomain = "HelperInstaller";

platform::Error installError(int code, std::string message) {
    return platform::Error(errorDomain, code, std::move(message));
}

// Copies under a temporary name beside the target and renames it into place, so a running
// daemon or systemd never sees half a file.
std::optional<platform::Error> placeFile(const fs::path& source, const fs::path& target,
                                         fs::perms permissions) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    temporary += ".new";
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(temporary, permissions, ec);
    if (!ec)
        fs::rename(temporary, target, ec);
    if (ec) {
        fs::remove(temporary);
        return installError(2, "cannot install " + target.string() + ": " + ec.message());
    }
    return std::nullopt;
}

std::optional<platform::Error> runSystemctl(const fs::path& systemctl,
                                            std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), systemctl.string());
    const auto result = platform::runProcess(arguments);
    if (result.exitStatus == 0)
        return std::nullopt;
    std::string command;
    for (const auto& argument : arguments)
        command += (command.empty() ? "" : " ") + argument;
    return installError(3, command + " failed (" + std::to_string(result.exitStatus) +
                               "): " + result.standardError);
}

} // namespace

fs::path HelperInstaller::helperPath(const fs::path& root) {
    return root / "usr/local/sbin" / HelperInfo::CFBundleIdentifier;
}

fs::path HelperInstaller::unitDirectory(const fs::path& root) {
    return root / "etc/systemd/system";
}

std::optional<platform::Error> HelperInstaller::install(const Layout& layout) {
    const std::string id = HelperInfo::CFBundleIdentifier;
    const fs::path helper = helperPath(layout.root);
    const fs::path units = unitDirectory(layout.root);
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_write |
                               fs::perms::group_read | fs::perms::others_read;
    const fs::perms executable =
        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    struct Item {
        std::string name;
        fs::path target;
        fs::perms permissions;
    };
    const std::vector<Item> items{
        {id, helper, executable},
        {id + ".sig", fs::path(helper) += ".sig", readable},
        {id + ".socket", units / (id + ".socket"), readable},
        {id + ".service", units / (id + ".service"), readable},
    };
    for (const auto& item : items) {
        if (!fs::is_regular_file(layout.sourceDir / item.name))
            return installError(1, "missing " + (layout.sourceDir / item.name).string());
    }
    for (const auto& item : items) {
        if (auto error = placeFile(layout.sourceDir / item.name, item.target, item.permissions))
            return error;
    }

    if (layout.root != "/")
        return runSystemctl(layout.systemctl,
                            {"--root=" + layout.root.string(), "enable", id + ".socket"});
    if (auto error = runSystemctl(layout.systemctl, {"daemon-reload"}))
        return error;
    // An older daemon that still runs ends now; the next client starts the new one.
    runSystemctl(layout.systemctl, {"stop", id + ".service"});
    return runSystemctl(layout.systemctl, {"enable", "--now", id + ".socket"});
}

} // namespace zephhelper
