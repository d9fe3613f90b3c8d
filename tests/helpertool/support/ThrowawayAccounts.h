#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace helpertest {

// System users and groups made for one test (useradd, groupadd) and removed when the object goes
// away (userdel, groupdel), also when the test fails. Names carry the test process's id, so test
// processes running side by side never meet; accounts left by a process that died are removed
// by the next test process that makes one. Construction throws when the account cannot be made.
class ThrowawayUser {
public:
    struct OwnGroup {};

    // Its primary group is "users".
    ThrowawayUser();
    // A private group of its own is its primary group, named after it (useradd --user-group);
    // the group goes with the user.
    explicit ThrowawayUser(OwnGroup);
    // Its primary group is `group` (useradd --gid), say another throwaway user's own group: make
    // this user after that one, so that it goes first.
    explicit ThrowawayUser(gid_t group);
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; } // its primary group

private:
    void make(const std::vector<std::string>& groupOptions);

    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool ownGroup_ = false;
};

class ThrowawayGroup {
public:
    ThrowawayGroup();
    ~ThrowawayGroup();
    ThrowawayGroup(const ThrowawayGroup&) = delete;
    ThrowawayGroup& operator=(const ThrowawayGroup&) = delete;

    const std::string& name() const { return name_; }

    // Adds the user to the group's member list in the group database; false on failure.
    bool add(const ThrowawayUser& user) const;

private:
    std::string name_;
};

} // namespace helpertest
