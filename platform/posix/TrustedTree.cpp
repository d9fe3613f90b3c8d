#include "platform/posix/TrustedTree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <endian.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <mutex>
#include <pwd.h>
#include <sys/xattr.h>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether an account other than `uid` has `group` as its primary group: its members need not be
// listed in the group. Only accounts that the account database enumerates are seen (a network
// directory that does not enumerate its users shows none of them); an enumeration that fails
// counts as finding one.
bool primaryGroupOfAnother(gid_t group, uid_t uid) {
    // The enumeration's place is one per process.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    bool another = false;
    ::setpwent();
    for (;;) {
        const int rc = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (rc != 0 || !found) {
            another = rc != ENOENT;
            break;
        }
        if (entry.pw_gid == group && entry.pw_uid != uid) {
            another = true;
            break;
        }
    }
    ::endpwent();
    return another;
}

// The user's primary group when it is the user's private one: named after the user, with no
// member listed but the user, and no other account's primary group.
std::optional<gid_t> privateGroupOf(uid_t uid) {
    std::vector<char> userBuffer(4096), groupBuffer(4096);
    passwd user{};
    passwd* foundUser = nullptr;
    int rc = 0;
    while ((rc = ::getpwuid_r(uid, &user, userBuffer.data(), userBuffer.size(), &foundUser)) ==
               ERANGE &&
           userBuffer.size() < (1u << 20))
        userBuffer.resize(userBuffer.size() * 4);
    if (rc != 0 || !foundUser)
        return std::nullopt;
    group primary{};
    group* foundGroup = nullptr;
    while ((rc = ::getgrgid_r(user.pw_gid, &primary, groupBuffer.data(), groupBuffer.size(),
                              &foundGroup)) == ERANGE &&
           groupBuffer.size() < (1u << 20))
        groupBuffer.resize(groupBuffer.size() * 4);
    if (rc != 0 || !foundGroup || std::strcmp(primary.gr_name, user.pw_name) != 0)
        return std::nullopt;
    for (char** member = primary.gr_mem; member && *member; ++member)
        if (std::strcmp(*member, user.pw_name) != 0)
            return std::nullopt;
    if (primaryGroupOfAnother(user.pw_gid, uid))
        return std::nullopt;
    return user.pw_gid;
}

// The access list of the opened object `fd` as the kernel stores it: empty when it has none (or
// its file system keeps none); nothing, with errno set, when it cannot be read. Default lists of
// folders are not read: they grant nothing on what exists, and whatever is made below such a
// folder later is checked by its own list when it is used.
std::optional<std::string> accessListOf(int fd) {
    constexpr const char* name = "system.posix_acl_access";
    // A descriptor opened only to look (O_PATH) reads no attributes; its entry in /proc names
    // the same object.
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    const auto read = [&](std::string& into) {
        ssize_t n = ::fgetxattr(fd, name, into.data(), into.size());
        if (n < 0 && errno == EBADF)
            n = ::getxattr(viaProc.c_str(), name, into.data(), into.size());
        return n;
    };
    std::string list;
    for (int attempt = 0; attempt < 4; ++attempt) {
        list.clear();
        ssize_t n = read(list); // its size
        if (n > 0) {
            list.resize(std::size_t(n));
            n = read(list);
        }
        if (n >= 0) {
            list.resize(std::size_t(n));
            return list;
        }
        if (errno == ENODATA || errno == ENOTSUP)
            return std::string();
        if (errno != ERANGE) // ERANGE: it grew between the two reads
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

TrustedTree::TrustedTree(uid_t owner) : owner_(owner) {
    for (const uid_t user : {uid_t(0), owner})
        if (const auto group = privateGroupOf(user))
            privateGroups_.push_back(*group);
}

std::optional<std::string> TrustedTree::problemOf(const struct stat& info,
                                                  const fs::path& what) const {
    if (S_ISLNK(info.st_mode))
        return what.string() + " is a link";
    if (info.st_uid != 0 && info.st_uid != owner_)
        return what.string() + " belongs to another user (" + std::to_string(info.st_uid) + ")";
    if (info.st_mode & S_IWOTH)
        return what.string() + " is writable by every user";
    if ((info.st_mode & S_IWGRP) && std::find(privateGroups_.begin(), privateGroups_.end(),
                                              info.st_gid) == privateGroups_.end())
        return what.string() + " is writable by the group " + std::to_string(info.st_gid);
    return std::nullopt;
}

std::optional<std::string> TrustedTree::accessListProblem(int fd, const fs::path& what) const {
    const auto list = accessListOf(fd);
    if (!list)
        return "cannot read the access list of " + what.string() + ": " + std::strerror(errno);
    if (list->empty())
        return std::nullopt;
    posix_acl_xattr_header header{};
    constexpr std::size_t entrySize = sizeof(posix_acl_xattr_entry);
    if (list->size() >= sizeof header)
        std::memcpy(&header, list->data(), sizeof header);
    if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION ||
        (list->size() - sizeof header) % entrySize != 0)
        return what.string() + " has an access list of an unknown kind";
    std::vector<posix_acl_xattr_entry> entries((list->size() - sizeof header) / entrySize);
    std::memcpy(entries.data(), list->data() + sizeof header, entries.size() * entrySize);
    // Named users and groups get no more than the mask (the group bits) allows.
    unsigned mask = ACL_READ | ACL_WRITE | ACL_EXECUTE;
    for (const auto& entry : entries)
        if (le16toh(entry.e_tag) == ACL_MASK)
            mask = le16toh(entry.e_perm);
    if (!(mask & ACL_WRITE))
        return std::nullopt;
    // The owner, the owning group and everyone else are the mode bits, checked already.
    for (const auto& entry : entries) {
        if (!(le16toh(entry.e_perm) & ACL_WRITE))
            continue;
        const auto id = le32toh(entry.e_id);
        if (le16toh(entry.e_tag) == ACL_USER && id != 0 && id != owner_)
            return what.string() + " is writable by the user " + std::to_string(id) +
                   " (its access list)";
        if (le16toh(entry.e_tag) == ACL_GROUP &&
            std::find(privateGroups_.begin(), privateGroups_.end(), id) == privateGroups_.end())
            return what.string() + " is writable by the group " + std::to_string(id) +
                   " (its access list)";
    }
    return std::nullopt;
}

UniqueFd TrustedTree::checked(UniqueFd fd, const fs::path& what, std::string& problem) const {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        problem = "cannot look at " + what.string() + ": " + std::strerror(errno);
        return {};
    }
    auto why = problemOf(info, what);
    if (!why)
        why = accessListProblem(fd.get(), what);
    if (why) {
        problem = std::move(*why);
        return {};
    }
    return fd;
}

UniqueFd TrustedTree::openTop(const fs::path& top, std::string& problem) const {
    UniqueFd fd(::open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        problem = errno == ENOENT ? "there is no " + top.string()
                                  : "cannot open " + top.string() + ": " + std::strerror(errno);
        return {};
    }
    return checked(std::move(fd), top, problem);
}

UniqueFd TrustedTree::openBelow(int dir, const fs::path& relative, std::string& problem,
                                int flags) const {
    std::vector<fs::path> parts;
    for (const auto& part : relative) {
        if (part == ".." || relative.is_absolute()) {
            problem = relative.string() + " does not lie below its folder";
            return {};
        }
        if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    if (parts.empty())
        return UniqueFd(::openat(dir, ".", flags | O_CLOEXEC));
    UniqueFd held;
    int at = dir;
    fs::path reached;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        reached /= parts[i];
        UniqueFd next(::openat(at, parts[i].c_str(),
                               (last ? flags : O_PATH | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            problem = errno == ENOENT ? "there is no " + reached.string()
                      : errno == ELOOP || errno == ENOTDIR
                          ? reached.string() + (last ? " is a link" : " is not a folder")
                          : "cannot open " + reached.string() + ": " + std::strerror(errno);
            return {};
        }
        held = checked(std::move(next), reached, problem);
        if (!held)
            return {};
        at = held.get();
    }
    return held;
}

std::optional<std::string> TrustedTree::problem(const fs::path& top,
                                                const fs::path& relative) const {
    std::string why;
    const UniqueFd dir = openTop(top, why);
    if (!dir)
        return why;
    if (relative.empty())
        return std::nullopt;
    if (!openBelow(dir.get(), relative, why))
        return top.string() + ": " + why;
    return std::nullopt;
}

} // namespace platform
