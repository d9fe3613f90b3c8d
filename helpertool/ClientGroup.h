#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Whom the helper serves besides root: the members of one system group, as the group database
// lists them at the moment (the user's primary group and every group that `getgrouplist` finds
// for its name), so a user added to the group is a member at once, without logging in again.
// The helper decides with it, and its client tells with it why the helper closed a connection.
class ClientGroup {
public:
    // Why the user `uid` is not served; nothing when it is (root always is). A lookup may wait
    // on a directory service.
    static std::optional<std::string> refusal(uid_t uid, const std::string& group);
};
