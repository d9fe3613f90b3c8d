/*
 * Looks up the real uid's user entry, then the group entry for that user's primary gid, and
 * returns its name.
 */
#include "tests/helpertool/support/OwnGroup.h"

#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace helpertest {

std::string ownPrimaryGroup() {
    const passwd* user = ::getpwuid(::getuid());
    if (!user)
        throw std::runtime_error("uid " + std::to_string(::getuid()) + " has no user entry");
    const group* primary = ::getgrgid(user->pw_gid);
    if (!primary)
        throw std::runtime_error("the primary group of " + std::string(user->pw_name) + " (gid " +
                                 std::to_string(user->pw_gid) + ") has no entry");
    // Copied into a string, because a later lookup may overwrite getgrgid's static storage.
    return primary->gr_name;
}

} // namespace helpertest
