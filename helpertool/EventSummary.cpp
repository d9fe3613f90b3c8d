/*
 * Counts events per user and condenses them into summary lines spaced by an interval. note either
 * leaves an event for its caller to write in full or adds it to the counts; take turns the counts
 * into a line, clears them and sets when the next line may go out. due reports that time, and
 * writeDue writes once it has come. mutex_ guards this state, and lines are written after it is
 * released.
 */
#include "helpertool/EventSummary.h"

#include "helpertool/HelperLog.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <vector>

namespace {

std::string userName(std::optional<uid_t> uid) {
    return uid ? "uid " + std::to_string(*uid) : "unknown uid";
}

void writeLine(const std::string& line) {
    if (!line.empty())
        HelperLog::traceAndLog(line);
}

} // namespace

bool EventSummary::note(std::optional<uid_t> uid, std::string reason, Clock::time_point now) {
    // What it quotes of a client's is an excerpt already; this bounds the whole and keeps it a
    // line, without escaping the excerpt's escapes again.
    reason = platform::lineOfExcerpts(reason, maxReasonLength);
    std::string line;
    bool inFull = false;
    {
        const std::lock_guard lock(mutex_);
        if (atOnce_ == AtOnce::firstOfEachUser) {
            // Taken before the test below, because take also clears writtenInFull_: the first
            // event of a user after the interval is again left for the caller.
            if (now >= nextLineAt_)
                line = take(now);
            inFull = !writtenInFull_.contains(uid) && writtenInFull_.size() < countedUsers;
            if (inFull)
                writtenInFull_.insert(uid);
        }
        if (!inFull) {
            // Bounds the map however many users appear: a new user beyond the limit only raises
            // the shared number, without a reason.
            if (!counts_.contains(uid) && counts_.size() >= countedUsers) {
                ++uncounted_;
            } else {
                Count& count = counts_[uid];
                ++count.events;
                count.lastReason = std::move(reason);
            }
            // The event just counted is part of this line, so one that comes after a quiet
            // interval is written at once and those that follow wait.
            if (atOnce_ == AtOnce::firstOfInterval && now >= nextLineAt_)
                line = take(now);
        }
    }
    writeLine(line);
    return inFull;
}

void EventSummary::writeDue(Clock::time_point now) {
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        if (pending() && now >= nextLineAt_)
            line = take(now);
    }
    writeLine(line);
}

// Does not wait for the interval, so counts are not held back until nextLineAt_.
void EventSummary::writePending() {
    std::string line;
    {
        const std::lock_guard lock(mutex_);
        if (pending())
            line = take(Clock::now());
    }
    writeLine(line);
}

std::optional<EventSummary::Clock::time_point> EventSummary::due() const {
    const std::lock_guard lock(mutex_);
    if (!pending())
        return std::nullopt;
    return nextLineAt_;
}

std::string EventSummary::take(Clock::time_point now) {
    // A new interval starts even when nothing is pending and the line is empty.
    nextLineAt_ = now + interval_;
    writtenInFull_.clear();
    if (!pending())
        return {};
    std::size_t total = uncounted_;
    std::vector<std::pair<std::optional<uid_t>, Count>> users;
    for (auto& [uid, count] : counts_) {
        total += count.events;
        users.emplace_back(uid, std::move(count));
    }
    std::string line = "@Helper " + wording_.verb + " " + std::to_string(total) + " " +
                       wording_.noun + (total == 1 ? "" : "s") + wording_.tail + ";";
    // The short form needs one user who accounts for the whole total, and a reason to quote.
    if (users.size() == 1 && uncounted_ == 0 && !users.front().second.lastReason.empty()) {
        line += " last: " + userName(users.front().first) + ": " + users.front().second.lastReason;
    } else {
        std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
            return a.second.events > b.second.events;
        });
        // Collects the events without a user of their own in the line. With users at 5, 3 and 1
        // events, 2 uncounted and room for two names, the total is 11 and the other users have 3.
        std::size_t unnamed = uncounted_;
        for (std::size_t i = 0; i < users.size(); ++i) {
            const auto& [uid, count] = users[i];
            if (i >= namedUsers) {
                unnamed += count.events;
                continue;
            }
            line += (i == 0 ? " " : "; ") + userName(uid) + ": " + std::to_string(count.events);
            if (!count.lastReason.empty())
                line += ", last: " + count.lastReason;
        }
        if (unnamed > 0)
            line += "; other users: " + std::to_string(unnamed);
    }
    counts_.clear();
    uncounted_ = 0;
    return line;
}
