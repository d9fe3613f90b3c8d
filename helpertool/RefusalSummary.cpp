/*
 * Gathers refusals per user and turns them into one log line per interval. Refusals enter through
 * note, which adds to the counts under the mutex and may take the line at once; otherwise it waits
 * for writeDue or writePending. Building the line in take also resets the counts and sets the next
 * due time. Each writer logs after releasing the mutex, so slow logging does not hold up other
 * threads.
 */
#include "helpertool/RefusalSummary.h"

#include "helpertool/HelperLog.h"

#include <algorithm>
#include <vector>

namespace {

std::string userName(std::optional<uid_t> uid) {
    return uid ? "uid " + std::to_string(*uid) : "unknown uid";
}

// A reason quotes what the client sent at most this far, cut where a character begins.
void shorten(std::string& reason) {
    if (reason.size() <= RefusalSummary::maxReasonSize)
        return;
    std::size_t cut = RefusalSummary::maxReasonSize;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character fills bytes
    // 511 and 512, the cut moves from 512 to 511, and the result is 514 bytes with the dots.
    while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80)
        --cut;
    reason.resize(cut);
    reason += "...";
}

} // namespace

void RefusalSummary::note(std::optional<uid_t> uid, std::string reason, Clock::time_point now) {
    shorten(reason);
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        // A user already counted keeps being counted when the map is full; a new one only raises
        // the shared total, and its reason is dropped.
        if (!counts_.contains(uid) && counts_.size() >= countedUsers) {
            ++uncounted_;
        } else {
            Count& count = counts_[uid];
            ++count.refused;
            count.lastReason = std::move(reason);
        }
        if (now >= nextLineAt_)
            line = take(now);
    }
    if (!line.empty())
        HelperLog::traceAndLog(line);
}

void RefusalSummary::writeDue(Clock::time_point now) {
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        if (now >= nextLineAt_)
            line = take(now);
    }
    if (!line.empty())
        HelperLog::traceAndLog(line);
}

void RefusalSummary::writePending() {
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        line = take(Clock::now());
    }
    if (!line.empty())
        HelperLog::traceAndLog(line);
}

std::optional<RefusalSummary::Clock::time_point> RefusalSummary::due() const {
    const std::lock_guard lock(mutex_);
    if (counts_.empty() && uncounted_ == 0)
        return std::nullopt;
    return nextLineAt_;
}

std::string RefusalSummary::take(Clock::time_point now) {
    // Returning before nextLineAt_ moves keeps a quiet interval from delaying the next refusal's
    // line.
    if (counts_.empty() && uncounted_ == 0)
        return {};
    std::size_t total = uncounted_;
    std::vector<std::pair<std::optional<uid_t>, Count>> users;
    for (auto& [uid, count] : counts_) {
        total += count.refused;
        users.emplace_back(uid, std::move(count));
    }
    std::string line =
        "@Helper refused " + std::to_string(total) + " " + what_ + (total == 1 ? "" : "s") + ";";
    if (users.size() == 1 && uncounted_ == 0) {
        line += " last: " + userName(users.front().first) + ": " + users.front().second.lastReason;
    } else {
        std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
            return a.second.refused > b.second.refused;
        });
        // With ten users whose last two were refused 2 and 1 times, eight are named and the line
        // ends in "other users: 3".
        std::size_t unnamed = uncounted_;
        for (std::size_t i = 0; i < users.size(); ++i) {
            const auto& [uid, count] = users[i];
            if (i >= namedUsers) {
                unnamed += count.refused;
                continue;
            }
            line += (i == 0 ? " " : "; ") + userName(uid) + ": " + std::to_string(count.refused) +
                    ", last: " + count.lastReason;
        }
        if (unnamed > 0)
            line += "; other users: " + std::to_string(unnamed);
    }
    counts_.clear();
    uncounted_ = 0;
    nextLineAt_ = now + interval_;
    return line;
}
