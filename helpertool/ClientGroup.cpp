/*
 * Decides from the system's user and group databases whether a user belongs to a group, and words
 * the reason when not. The user entry supplies the name and primary group for the membership list,
 * which is then searched for the wanted group's id. A failed lookup gives a refusal, not an
 * acceptance.
 */
#include "helpertool/ClientGroup.h"

#include "platform/log/LogText.h"

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <pwd.h>
#include <vector>

namespace {

// Calls a reentrant lookup (getpwuid_r, getgrnam_r) with a buffer that grows until it fits.
template <typename Entry, typename Lookup>
bool lookUp(Entry& entry, std::vector<char>& buffer, Lookup lookup) {
    buffer.resize(1024);
    for (;;) {
        Entry* found = nullptr;
        const int rc = lookup(&entry, buffer.data(), buffer.size(), &found);
        // Grows from 1 KiB by fours up to 1 MiB; ERANGE at that size counts as a failure.
        if (rc == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        // A lookup can succeed with no entry found, which leaves the pointer null.
        return rc == 0 && found;
    }
}

} // namespace

std::optional<std::string> ClientGroup::refusal(uid_t uid, const std::string& group) {
    if (uid == 0)
        return std::nullopt;
    const std::string who = "uid " + std::to_string(uid);

    passwd user{};
    // Must live as long as user, whose pw_name points into it.
    std::vector<char> userBuffer;
    if (!lookUp(user, userBuffer,
                [uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                    return ::getpwuid_r(uid, entry, buffer, size, found);
                }))
        return who + " has no user entry";

    struct group wanted {};
    std::vector<char> groupBuffer;
    if (!lookUp(
            wanted, groupBuffer,
            [&group](struct group* entry, char* buffer, std::size_t size, struct group** found) {
                return ::getgrnam_r(group.c_str(), entry, buffer, size, found);
            }))
        return "there is no group " + group;

    std::vector<gid_t> groups(32);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(std::size_t(count));
            break;
        }
        // On failure count holds the number needed: 40 groups fail with 32 slots, then fit on the
        // second call. A count that already fits means another error, so retrying would not help.
        if (std::size_t(count) <= groups.size() || count > 65536)
            return who + ": its groups cannot be read";
        groups.resize(std::size_t(count));
    }
    if (std::find(groups.begin(), groups.end(), wanted.gr_gid) == groups.end())
        return who + " (" + platform::excerpt(user.pw_name) + ") is not a member of " + group;
    return std::nullopt;
}
