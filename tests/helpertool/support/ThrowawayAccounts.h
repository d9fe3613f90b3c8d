#pragma once

#include <string>
#include <sys/types.h>

namespace helpertest {

// System users and groups made for one test (useradd, groupadd) and removed when the object goes
// away (userdel, groupdel), also when the test fails. Names carry the test process's id, so test
// processes running side by side never meet; accounts left by a process that died are removed
// by the next test process that makes one. Construction throws when the account cannot be made.
class ThrowawayUser {
public:
    ThrowawayUser();
    ~ThrowawayUser();
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; } // its primary group ("users"), never a throwaway one

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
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
