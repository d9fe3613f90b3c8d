#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

// The daemon's account of what it refused (connections, requests): no line per refusal, but one
// line per interval that counts them per user and tells each user's last reason, so a user who
// is refused again and again neither floods the trace nor hides another user's refusal. The
// first refusal after a quiet interval is written at once; an interval of 0 writes a line for
// every refusal. Safe from any thread.
//
// The line reads "@Helper refused 3 requests; last: uid 1001: <reason>" for one user, and
// "@Helper refused 5 requests; uid 1001: 3, last: <reason>; uid 1002: 2, last: <reason>" for
// several, the users refused most first.
class RefusalSummary {
public:
    using Clock = std::chrono::steady_clock;

    // `what` names one refused thing ("connection", "request").
    RefusalSummary(std::string what, std::chrono::milliseconds interval)
        : what_(std::move(what)), interval_(interval) {}

    // A refusal; `uid` is nothing when the peer's credentials could not be read.
    void note(std::optional<uid_t> uid, std::string reason, Clock::time_point now);
    // Writes the pending line once its interval has passed.
    void writeDue(Clock::time_point now);
    // Writes the pending line now (when the daemon ends).
    void writePending();
    // When a pending line is due; nothing when there is none.
    std::optional<Clock::time_point> due() const;

    // Users named in one line; the others are counted together.
    static constexpr std::size_t namedUsers = 8;
    // Users counted apart in one interval; refusals of further users count as "other users".
    static constexpr std::size_t countedUsers = 1024;
    // Bytes of a reason kept; what the client sent is quoted in some.
    static constexpr std::size_t maxReasonSize = 512;

private:
    struct Count {
        std::size_t refused = 0;
        std::string lastReason;
    };

    // The pending line, which is then no longer pending. Holds the lock.
    std::string take(Clock::time_point now);

    const std::string what_;
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::map<std::optional<uid_t>, Count> counts_; // nothing: credentials not read
    std::size_t uncounted_ = 0;                    // refusals of users beyond `countedUsers`
    Clock::time_point nextLineAt_{};
};
