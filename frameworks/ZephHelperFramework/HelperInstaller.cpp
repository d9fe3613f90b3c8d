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

std::optional<platform::Error> runTool(const fs::path& tool, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tool.string());
    const auto result = platform::runProcess(arguments);
    if (result.exitStatus == 0)
        return std::nullopt;
    std::string command;
    for (const auto& argument : arguments)
        command += (command.empty() ? "" : " ") + argument;
    return installError(3, command + " failed (" + std::to_string(result.exitStatus) +
                               "): " + result.standardError);
}

// The client group, with the user who asked for the installation as a member. Below another
// root, the group files there are changed.
std::optional<platform::Error> addClientGroup(const HelperInstaller::Layout& layout) {
    std::vector<std::string> prefix;
    if (layout.root != "/")
        prefix = {"--prefix", layout.root.string()};
    std::vector<std::string> groupadd{"--system", "--force"};
    groupadd.insert(groupadd.end(), prefix.begin(), prefix.end());
    groupadd.insert(groupadd.end(), {"--", layout.group});
    if (auto error = runTool(layout.groupadd, groupadd))
        return error;
    if (layout.member.empty())
        return std::nullopt;
    std::vector<std::string> usermod{"--append", "--groups", layout.group};
    usermod.insert(usermod.end(), prefix.begin(), prefix.end());
    usermod.insert(usermod.end(), {"--", layout.member});
    return runTool(layout.usermod, usermod);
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

    if (auto error = addClientGroup(layout))
        return error;

    if (layout.root != "/")
        return runTool(layout.systemctl,
                       {"--root=" + layout.root.string(), "enable", id + ".socket"});
    if (auto error = runTool(layout.systemctl, {"daemon-reload"}))
        return error;
    // An older daemon that still runs ends now; the next client starts the new one.
    runTool(layout.systemctl, {"stop", id + ".service"});
    return runTool(layout.systemctl, {"enable", "--now", id + ".socket"});
}

} // namespace zephhelper
