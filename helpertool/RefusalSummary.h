#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

// The daemon's account of refused connections: no line per connection, but one line per
// interval with how many were refused and who was refused last and why. The first refusal after
// a quiet interval is written at once; an interval of 0 writes a line for every refusal.
class RefusalSummary {
public:
    using Clock = std::chrono::steady_clock;

    explicit RefusalSummary(std::chrono::milliseconds interval) : interval_(interval) {}

    // A refused connection; `uid` is nothing when the peer's credentials could not be read.
    void note(std::optional<uid_t> uid, std::string reason, Clock::time_point now);
    // Writes the pending line once its interval has passed.
    void writeDue(Clock::time_point now);
    // Writes the pending line now (when the daemon ends).
    void writePending();
    // When a pending line is due; nothing when there is none.
    std::optional<Clock::time_point> due() const;

private:
    void write(Clock::time_point now);

    std::chrono::milliseconds interval_;
    std::size_t count_ = 0;
    std::optional<uid_t> lastUid_;
    std::string lastReason_;
    Clock::time_point nextLineAt_{};
};
