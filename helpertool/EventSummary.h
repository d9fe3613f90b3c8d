#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>

// The daemon's account of what a client can make it do again and again (refuse a connection or
// a request, accept a connection, close one that sent no request in time, let a waiting change
// give way): no line per event, but one line per interval that counts them per user, the users
// counted most first, so a user who does the same thing again and again, on however many
// connections, neither floods the trace nor hides another user's line. Safe from any thread.
//
// What is written at once depends on `AtOnce`:
// - `firstOfInterval`: the first event after a quiet interval, as a line of its own that counts
//   it ("@Helper refused 1 connection; last: uid 1001: <reason>").
// - `firstOfEachUser`: each user's first event of an interval is the caller's to write in full
//   (`note` says so) and is not counted; the user's further ones are.
// An interval of 0 writes every event at once.
//
// A line reads "@Helper refused 3 requests; last: uid 1001: <reason>" for one user with a reason,
// "@Helper refused 5 requests; uid 1001: 3, last: <reason>; uid 1002: 2, last: <reason>" for
// several, and "@Helper accepted 5 more connections; uid 1001: 3; uid 1002: 2" for events
// without a reason.
class EventSummary {
public:
    using Clock = std::chrono::steady_clock;

    enum class AtOnce { firstOfInterval, firstOfEachUser };

    // A line's headline: `verb`, the count, `noun` (with an "s" for any count but 1), `tail`.
    struct Wording {
        std::string verb;
        std::string noun;
        std::string tail;
    };

    EventSummary(Wording wording, AtOnce atOnce, std::chrono::milliseconds interval)
        : wording_(std::move(wording)), atOnce_(atOnce), interval_(interval) {}

    // An event of `uid` (nothing when the peer's credentials could not be read), whose `reason`
    // (may be empty) is told as the user's last. True when it is not counted but the caller's to
    // write in full.
    bool note(std::optional<uid_t> uid, std::string reason, Clock::time_point now);
    // Writes the pending line once its interval has passed.
    void writeDue(Clock::time_point now);
    // Writes the pending line now (when the daemon ends).
    void writePending();
    // When a pending line is due; nothing when there is none.
    std::optional<Clock::time_point> due() const;

    // Users named in one line; the others are counted together.
    static constexpr std::size_t namedUsers = 8;
    // Users counted apart (and users written in full) in one interval; further users' events
    // count as "other users".
    static constexpr std::size_t countedUsers = 1024;
    // Characters of a reason kept (then "…"), an escape counting as one; see
    // platform::lineOfExcerpts.
    static constexpr std::size_t maxReasonLength = 512;

private:
    struct Count {
        std::size_t events = 0;
        std::string lastReason;
    };

    bool pending() const { return !counts_.empty() || uncounted_ > 0; }
    // Ends the interval: the pending line (empty when there is none), which is then no longer
    // pending. Holds the lock.
    std::string take(Clock::time_point now);

    const Wording wording_;
    const AtOnce atOnce_;
    const std::chrono::milliseconds interval_;
    mutable std::mutex mutex_;
    std::map<std::optional<uid_t>, Count> counts_; // nothing: credentials not read
    std::size_t uncounted_ = 0;                    // events of users beyond `countedUsers`
    std::set<std::optional<uid_t>> writtenInFull_; // this interval's, with `firstOfEachUser`
    Clock::time_point nextLineAt_{};
};
