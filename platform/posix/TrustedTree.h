#pragma once

#include "platform/posix/UniqueFd.h"

#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// A folder and what lies below it, trusted only while nobody but root and one user (the owner)
// can change it: the folder, each folder on the way down to a file and the file itself must be
// owned by root or the owner and writable by no one else. A group write bit counts as the
// owner's own only when the group is the private group of root or of the owner (named after the
// user, the user's primary group, no other members and no other account's primary group among
// those the account database lists: a tree made under umask 002). An access list
// counts too: with one, the group bits are its mask, and a named user or group that it lets write
// must be one that the rule above trusts.
//
// Everything is checked on the opened objects (openat, fstat), never on path strings, and no
// link below the top is followed, so what was checked is what is used. The folders above the
// top are not looked at: whoever can rename the top's parent can put another tree in its place
// after the check.
class TrustedTree {
public:
    explicit TrustedTree(uid_t owner);

    // Opens the folder `top` (links on the way to it are followed) and checks it.
    UniqueFd openTop(const std::filesystem::path& top, std::string& problem) const;
    // Opens `relative` below the opened folder `dir` (which is taken as checked), checking each
    // folder on the way and what it reaches; `flags` are those of the last step, to which
    // O_NOFOLLOW and O_CLOEXEC are added (O_PATH only looks; O_RDONLY | O_NONBLOCK reads without
    // waiting on a named pipe). An empty `relative` reopens `dir`. No "..".
    UniqueFd openBelow(int dir, const std::filesystem::path& relative, std::string& problem,
                       int flags = O_PATH) const;
    // Why `relative` below `top` (or `top` itself when `relative` is empty) cannot be trusted,
    // missing included; nothing when it can.
    std::optional<std::string> problem(const std::filesystem::path& top,
                                       const std::filesystem::path& relative = {}) const;
    // Why the object described by `info` (called `what` in the answer) cannot be trusted by its
    // mode bits and owner.
    std::optional<std::string> problemOf(const struct stat& info,
                                         const std::filesystem::path& what) const;
    // Why the opened object `fd` cannot be trusted by its access list, if it has one.
    std::optional<std::string> accessListProblem(int fd, const std::filesystem::path& what) const;

    uid_t owner() const { return owner_; }

private:
    // `fd` when what it holds (called `what`) can be trusted; nothing, with `problem`, otherwise.
    UniqueFd checked(UniqueFd fd, const std::filesystem::path& what, std::string& problem) const;

    uid_t owner_;
    // The private groups of root and of the owner, looked up once.
    std::vector<gid_t> privateGroups_;
};

} // namespace platform
