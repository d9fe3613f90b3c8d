#pragma once

#include "platform/dispatch/Executor.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// The pending tasks of one executor, ordered by due time then by posting order. Not
// synchronised: its owner holds its own lock around every call.
class TimerQueue {
public:
    struct Entry {
        SteadyClock::time_point due;
        std::uint64_t sequence = 0;
        Task task;
        SteadyClock::duration interval{}; // zero for a one-shot task
        std::shared_ptr<std::atomic<bool>> valid;
    };

    // Adds a task; returns the timer that cancels it.
    std::shared_ptr<Timer> add(SteadyClock::time_point due, SteadyClock::duration interval,
                               Task task);

    // Removes and returns the first entry due at or before `now`, skipping invalidated ones.
    std::optional<Entry> popDue(SteadyClock::time_point now);

    // Re-adds a repeating entry for its next run after `now`.
    void reschedule(Entry entry, SteadyClock::time_point now);

    // The due time of the earliest live entry.
    std::optional<SteadyClock::time_point> nextDue();

    bool empty();
    void clear();

private:
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const {
            return a.due != b.due ? a.due > b.due : a.sequence > b.sequence;
        }
    };
    void dropInvalidHead();
    void push(Entry entry);
    // The first entry, moved out: a task's captures are never copied.
    Entry pop();

    std::vector<Entry> entries_; // a heap by `Later`, the first entry at the front
    std::uint64_t nextSequence_ = 0;
};

} // namespace platform
