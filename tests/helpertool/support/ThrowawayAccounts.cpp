#include "tests/helpertool/support/ThrowawayAccounts.h"

#include "platform/posix/Process.h"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <grp.h>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace helpertest {

namespace {

constexpr const char* useradd = "/usr/sbin/useradd";
constexpr const char* userdel = "/usr/sbin/userdel";
constexpr const char* groupadd = "/usr/sbin/groupadd";
constexpr const char* groupdel = "/usr/sbin/groupdel";
constexpr const char* gpasswd = "/usr/bin/gpasswd";
constexpr const char* prefix = "vmt";

// The account tools lock the account files; test processes running side by side take turns.
bool runAccountTool(const std::vector<std::string>& argv) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int status = platform::runProcess(argv).exitStatus;
        if (status == 0)
            return true;
        // 9: the name is taken; 6: no such account. Neither goes away by waiting.
        if (status == 9 || status == 6)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + 50 * attempt));
    }
    return false;
}

// "vmt<pid>u<n>" or "vmt<pid>g<n>".
std::string newName(char kind) {
    static std::mutex mutex;
    static int counter = 0;
    std::lock_guard lock(mutex);
    return prefix + std::to_string(::getpid()) + kind + std::to_string(counter++);
}

// The process id in a name made by `newName` of the given kind; nothing for other names.
std::optional<pid_t> creatorOf(std::string_view name, char kind) {
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(std::string_view(prefix).size());
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    const auto at = name.find(kind);
    if (at == std::string_view::npos || !digits(name.substr(0, at)) ||
        !digits(name.substr(at + 1)) || at > 9)
        return std::nullopt;
    return pid_t(std::stol(std::string(name.substr(0, at))));
}

// Names of the given kind in an account file whose process has ended.
std::vector<std::string> abandonedNames(const char* file, char kind) {
    std::vector<std::string> names;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const std::string name = line.substr(0, line.find(':'));
        const auto pid = creatorOf(name, kind);
        if (pid && *pid != ::getpid() && ::kill(*pid, 0) != 0 && errno == ESRCH)
            names.push_back(name);
    }
    return names;
}

void removeAbandonedAccounts() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const auto& name : abandonedNames("/etc/passwd", 'u'))
            runAccountTool({userdel, name});
        // A user's own group carries the user's name.
        for (const char kind : {'g', 'u'})
            for (const auto& name : abandonedNames("/etc/group", kind))
                runAccountTool({groupdel, name});
    });
}

} // namespace

ThrowawayUser::ThrowawayUser() {
    make({"--no-user-group"});
}

ThrowawayUser::ThrowawayUser(OwnGroup) : ownGroup_(true) {
    make({"--user-group"});
}

ThrowawayUser::ThrowawayUser(gid_t group) {
    make({"--gid", std::to_string(group)});
}

void ThrowawayUser::make(const std::vector<std::string>& groupOptions) {
    removeAbandonedAccounts();
    name_ = newName('u');
    std::vector<std::string> argv{useradd, "--no-create-home", "--shell", "/usr/sbin/nologin"};
    argv.insert(argv.end(), groupOptions.begin(), groupOptions.end());
    argv.push_back(name_);
    if (!runAccountTool(argv))
        throw std::runtime_error("useradd " + name_ + " failed");
    const passwd* entry = ::getpwnam(name_.c_str());
    if (!entry) {
        runAccountTool({userdel, name_});
        throw std::runtime_error("no user entry for " + name_);
    }
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
}

ThrowawayUser::~ThrowawayUser() {
    runAccountTool({userdel, name_});
    // userdel takes the user's own group along, unless another user still has it as primary.
    if (ownGroup_ && ::getgrnam(name_.c_str()))
        runAccountTool({groupdel, name_});
}

ThrowawayGroup::ThrowawayGroup() {
    removeAbandonedAccounts();
    name_ = newName('g');
    if (!runAccountTool({groupadd, name_}))
        throw std::runtime_error("groupadd " + name_ + " failed");
}

ThrowawayGroup::~ThrowawayGroup() {
    runAccountTool({groupdel, name_});
}

bool ThrowawayGroup::add(const ThrowawayUser& user) const {
    return runAccountTool({gpasswd, "--add", user.name(), name_});
}

} // namespace helpertest
