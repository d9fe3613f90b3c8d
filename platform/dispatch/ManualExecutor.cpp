/*
 * Runs tasks under a virtual clock that moves only as a test drives it. Each way of posting goes
 * through schedule into one TimerQueue, and runOne takes entries back out, one per call, for
 * runUntilIdle, advance and, by way of runUntilIdle, runUntil. The mutex guards the queue, the
 * clock and the stop flag. It is released while a task runs, so the task may itself post or read
 * the clock.
 */
#include "platform/dispatch/ManualExecutor.h"

namespace platform {

// The clock starts a day after its epoch, so a time up to 24 hours before the start is still not
// negative.
ManualExecutor::ManualExecutor()
    : now_(SteadyClock::time_point{} + std::chrono::hours(24)), owner_(std::this_thread::get_id()) {}

void ManualExecutor::post(Task task) { schedule({}, {}, std::move(task)); }

std::shared_ptr<Timer> ManualExecutor::postAfter(SteadyClock::duration delay, Task task) {
    return schedule(delay, {}, std::move(task));
}

std::shared_ptr<Timer> ManualExecutor::scheduleRepeating(SteadyClock::duration interval,
                                                         Task task) {
    return schedule(interval, interval, std::move(task));
}

namespace {
// The timer of a task posted after shutdown: it never runs.
class DroppedTimer final : public Timer {
public:
    void invalidate() override {}
    bool isValid() const override { return false; }
};
} // namespace

std::shared_ptr<Timer> ManualExecutor::schedule(SteadyClock::duration delay,
                                                SteadyClock::duration interval, Task task) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        if (!stopped_)
            timer = queue_.add(now_ + delay, interval, std::move(task));
    }
    if (!timer)
        return std::make_shared<DroppedTimer>(); // the task is dropped on return, outside the lock
    posted_.notify_all();
    return timer;
}

SteadyClock::time_point ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

// Runs at most one task due by `until`. If that task lies ahead, the clock first jumps to its due
// time, so now() inside it reads that moment; an overdue task leaves the clock where it is.
bool ManualExecutor::runOne(SteadyClock::time_point until) {
    std::unique_lock lock(mutex_);
    auto due = queue_.nextDue();
    if (!due || *due > until)
        return false;
    if (*due > now_)
        now_ = *due;
    auto entry = queue_.popDue(now_);
    lock.unlock();
    entry->task();
    if (entry->interval == SteadyClock::duration::zero())
        return true; // what the task holds goes before the lock is taken again
    lock.lock();
    queue_.reschedule(std::move(*entry), now_);
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t count = 0;
    while (runOne(now()))
        ++count;
    return count;
}

std::size_t ManualExecutor::advance(SteadyClock::duration duration) {
    // Fixed before the loop, since runOne moves the clock. With a 10 s repeating timer just set,
    // advance(25 s) runs it at +10 s and +20 s, returns 2 and leaves the clock at +25 s.
    const auto target = now() + duration;
    std::size_t count = 0;
    while (runOne(target))
        ++count;
    std::lock_guard lock(mutex_);
    now_ = target;
    return count;
}

bool ManualExecutor::runUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds realTimeout) {
    const auto deadline = SteadyClock::now() + realTimeout;
    while (true) {
        runUntilIdle();
        if (done())
            return true;
        std::unique_lock lock(mutex_);
        // Looked at under the lock that schedule takes, so a task posted since runUntilIdle
        // returned is either seen here or signalled once the wait has begun.
        auto due = queue_.nextDue();
        if (due && *due <= now_)
            continue;
        if (posted_.wait_until(lock, deadline) == std::cv_status::timeout) {
            // One last pass, for a task posted just as the wait ran out.
            lock.unlock();
            runUntilIdle();
            return done();
        }
    }
}

void ManualExecutor::shutdown() {
    TimerQueue dropped;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        std::swap(dropped, queue_);
    }
    // The dropped tasks go as this returns, outside the lock: what they own may post.
}

bool ManualExecutor::hasPendingTasks() {
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

} // namespace platform
