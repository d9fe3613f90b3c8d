/*
 * Lets one thread act as an executor on the real clock. Posting adds to the queue under the mutex
 * and wakes the loop; runUntil pops one due task at a time and runs it with the mutex released, so
 * the task can post in turn. A repeating task goes back into the queue only after its run, so its
 * runs do not overlap.
 */
#include "platform/dispatch/RunLoop.h"

#include <algorithm>

namespace platform {

RunLoop::RunLoop() : owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    TimerQueue dropped;
    {
        std::lock_guard lock(mutex_);
        std::swap(dropped, queue_);
    }
    // The dropped tasks go as this returns, outside the lock: what they own may post.
}

void RunLoop::post(Task task) { schedule({}, {}, std::move(task)); }

std::shared_ptr<Timer> RunLoop::postAfter(SteadyClock::duration delay, Task task) {
    return schedule(delay, {}, std::move(task));
}

std::shared_ptr<Timer> RunLoop::scheduleRepeating(SteadyClock::duration interval, Task task) {
    return schedule(interval, interval, std::move(task));
}

std::shared_ptr<Timer> RunLoop::schedule(SteadyClock::duration delay,
                                         SteadyClock::duration interval, Task task) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = queue_.add(SteadyClock::now() + delay, interval, std::move(task));
    }
    wake_.notify_one();
    return timer;
}

bool RunLoop::runUntil(const std::function<bool()>& done, SteadyClock::time_point deadline) {
    while (!done()) {
        std::unique_lock lock(mutex_);
        auto entry = queue_.popDue(SteadyClock::now());
        if (!entry) {
            // The deadline is looked at only when nothing is due, so tasks already due still run
            // after it while `done` is false.
            if (SteadyClock::now() >= deadline)
                return false;
            const auto due = queue_.nextDue();
            // A post ends this sleep early; after any wake, even a spurious one, the loop checks
            // everything again.
            wake_.wait_until(lock, due ? std::min(*due, deadline) : deadline);
            continue;
        }
        lock.unlock();
        entry->task();
        if (entry->interval == SteadyClock::duration::zero())
            continue; // what the task holds goes before the lock is taken again
        lock.lock();
        queue_.reschedule(std::move(*entry), SteadyClock::now());
    }
    return true;
}

} // namespace platform
