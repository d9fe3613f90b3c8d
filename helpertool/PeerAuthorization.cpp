#include "helpertool/PeerAuthorization.h"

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
        if (rc == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        return rc == 0 && found;
    }
}

// More distinct users than this in one second is a flood; their answers are dropped.
constexpr std::size_t maxAnswers = 4096;

} // namespace

PeerAuthorization::PeerAuthorization(std::string group, std::filesystem::path passwdFile,
                                     std::filesystem::path groupFile)
    : group_(std::move(group)), passwdFile_(std::move(passwdFile)),
      groupFile_(std::move(groupFile)) {}

void PeerAuthorization::dropStaleAnswers() {
    auto users = FileIdentity::of(passwdFile_);
    auto groups = FileIdentity::of(groupFile_);
    if (users != passwdIdentity_ || groups != groupIdentity_ || answers_.size() >= maxAnswers) {
        answers_.clear();
        passwdIdentity_ = std::move(users);
        groupIdentity_ = std::move(groups);
    }
}

std::optional<std::optional<std::string>> PeerAuthorization::knownRefusal(uid_t uid,
                                                                          Clock::time_point now) {
    if (uid == 0)
        return std::optional<std::string>();
    const std::lock_guard lock(mutex_);
    dropStaleAnswers();
    if (const auto known = answers_.find(uid); known != answers_.end() && now < known->second.until)
        return known->second.refusal;
    return std::nullopt;
}

std::optional<std::string> PeerAuthorization::refusal(uid_t uid, Clock::time_point now) {
    if (auto known = knownRefusal(uid, now))
        return std::move(*known);
    // Looked up without the lock: a slow directory holds up no other user's answer.
    auto answer = lookUpRefusal(uid);
    const std::lock_guard lock(mutex_);
    answers_[uid] = Answer{answer, now + answerLifetime};
    return answer;
}

std::optional<std::string> PeerAuthorization::lookUpRefusal(uid_t uid) const {
    const std::string who = "uid " + std::to_string(uid);

    passwd user{};
    std::vector<char> userBuffer;
    if (!lookUp(user, userBuffer,
                [uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
                    return ::getpwuid_r(uid, entry, buffer, size, found);
                }))
        return who + " has no user entry";

    struct group wanted {};
    std::vector<char> groupBuffer;
    if (!lookUp(wanted, groupBuffer,
                [this](struct group* entry, char* buffer, std::size_t size, struct group** found) {
                    return ::getgrnam_r(group_.c_str(), entry, buffer, size, found);
                }))
        return "there is no group " + group_;

    std::vector<gid_t> groups(32);
    for (;;) {
        int count = int(groups.size());
        if (::getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(std::size_t(count));
            break;
        }
        if (std::size_t(count) <= groups.size() || count > 65536)
            return who + ": its groups cannot be read";
        groups.resize(std::size_t(count));
    }
    if (std::find(groups.begin(), groups.end(), wanted.gr_gid) == groups.end())
        return who + " (" + user.pw_name + ") is not a member of " + group_;
    return std::nullopt;
}
