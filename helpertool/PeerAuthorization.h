#pragma once

#include "helpertool/FileIdentity.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>

// Who may use the helper: root, and the members of one system group. Membership is read from
// the group database (the user's primary group and the group's member list), so a user added to
// the group is accepted at once, without logging in again.
//
// Answers are kept per uid, so that a flood of connections costs one lookup rather than one
// each: while /etc/passwd and /etc/group are unchanged, and for at most `answerLifetime` (for
// accounts from other sources than those files). A lookup may wait on a directory service (LDAP,
// sssd), so the daemon's loop only reads the kept answers and the lookups run on the users'
// check threads. Safe from any thread.
class PeerAuthorization {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds answerLifetime{1000};

    explicit PeerAuthorization(std::string group, std::filesystem::path passwdFile = "/etc/passwd",
                               std::filesystem::path groupFile = "/etc/group");

    const std::string& group() const { return group_; }

    // What is known of `uid` without a lookup: the kept answer (why it may not use the helper, or
    // nothing when it may), or nothing when it must be looked up. Root needs none.
    std::optional<std::optional<std::string>> knownRefusal(uid_t uid,
                                                           Clock::time_point now = Clock::now());
    // Why the user `uid` may not use the helper; nothing when it may. Looks it up unless the
    // answer is kept.
    std::optional<std::string> refusal(uid_t uid, Clock::time_point now = Clock::now());

private:
    struct Answer {
        std::optional<std::string> refusal;
        Clock::time_point until;
    };

    std::optional<std::string> lookUpRefusal(uid_t uid) const;
    // Drops the kept answers when the account files changed. Holds the lock.
    void dropStaleAnswers();

    std::string group_;
    std::filesystem::path passwdFile_;
    std::filesystem::path groupFile_;
    std::optional<FileIdentity> passwdIdentity_;
    std::optional<FileIdentity> groupIdentity_;
    std::mutex mutex_;
    std::unordered_map<uid_t, Answer> answers_;
};
