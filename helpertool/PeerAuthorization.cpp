/*
 * Decides whether a uid may use the helper, keeping recent answers in a map that the mutex guards.
 * A caller that must not wait uses knownRefusal, which only reads that map. The refusal method
 * tries the same path first, then asks ClientGroup without the lock and stores what it learns.
 */
#include "helpertool/PeerAuthorization.h"

#include "helpertool/ClientGroup.h"

namespace {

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
    // Expired answers are not removed one by one: they stay until overwritten or until this clears
    // the whole map, which also bounds its growth.
    if (users != passwdIdentity_ || groups != groupIdentity_ || answers_.size() >= maxAnswers) {
        answers_.clear();
        passwdIdentity_ = std::move(users);
        groupIdentity_ = std::move(groups);
    }
}

std::optional<std::optional<std::string>> PeerAuthorization::knownRefusal(uid_t uid,
                                                                          Clock::time_point now) {
    // The outer optional is filled and the inner one empty, meaning "known, not refused"; a bare
    // nullopt would ask for a lookup.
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
    return ClientGroup::refusal(uid, group_);
}
