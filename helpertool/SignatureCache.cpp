/*
 * Keeps verdicts in a list ordered by last use, searched linearly under one mutex. A lookup that
 * hits moves its entry to the front, and storing puts the new entry there and trims the back.
 * `settled` touches none of this state, and `store` does not consult it, so a caller has to ask it
 * before storing.
 */
#include "helpertool/SignatureCache.h"

namespace {

long long nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1'000'000'000LL + time.tv_nsec;
}

// The length of one tick of the clock that stamps change times.
long long stampResolution() {
    timespec resolution{};
    if (::clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0)
        return 1'000'000'000LL; // unknown: a second is more than any tick
    return nanoseconds(resolution);
}

} // namespace

bool SignatureCache::Key::operator==(const Key& other) const {
    return path == other.path && executable == other.executable &&
           signatureFile == other.signatureFile;
}

std::optional<SignatureCache::Verdict> SignatureCache::find(const Key& key) {
    const std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first == key) {
            // Splicing relinks the node without copying the verdict, and leaves it at the front
            // for the next line to read.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().second;
        }
    }
    return std::nullopt;
}

void SignatureCache::store(Key key, Verdict verdict) {
    const std::lock_guard lock(mutex_);
    // Dropping an equal key first keeps one entry per key, so a newer verdict replaces the older
    // one.
    std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
    entries_.emplace_front(std::move(key), std::move(verdict));
    while (entries_.size() > capacity_)
        entries_.pop_back();
}

std::size_t SignatureCache::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

bool SignatureCache::settled(const Key& key, const timespec& checkStarted) {
    static const long long resolution = stampResolution();
    // With a 4 ms tick and a check begun at 10.000 s, a file must have changed before 9.996 s; a
    // change at exactly 9.996 s is still too recent.
    const long long latest = nanoseconds(checkStarted) - resolution;
    const auto older = [latest](const FileIdentity& file) {
        return nanoseconds(file.changed) < latest;
    };
    return older(key.executable) && (!key.signatureFile || older(*key.signatureFile));
}
