#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Who may use the helper: root, and the members of one system group. Membership is read from
// the group database each time (the user's primary group and the group's member list), so a
// user added to the group is accepted at once, without logging in again.
class PeerAuthorization {
public:
    explicit PeerAuthorization(std::string group);

    const std::string& group() const { return group_; }

    // Why the user `uid` may not use the helper; nothing when it may.
    std::optional<std::string> refusal(uid_t uid) const;

private:
    std::string group_;
};
