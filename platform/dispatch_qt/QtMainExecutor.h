#pragma once

#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>

namespace platform {

// The executor of the Qt event loop's thread: the thread that makes it (the application's main
// thread). Tasks run from the event loop in posting order, a turn of the loop running those queued
// when it began (what they post waits for the next turn); delayed and repeating tasks run on
// precise Qt timers. shutdown() invalidates every timer and drops queued tasks, so nothing runs
// once the application has begun to quit. Safe to post from any thread.
class QtMainExecutor final : public Executor {
public:
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Task task) override;
    std::shared_ptr<Timer> postAfter(SteadyClock::duration delay, Task task) override;
    std::shared_ptr<Timer> scheduleRepeating(SteadyClock::duration interval, Task task) override;
    SteadyClock::time_point now() const override;
    bool isCurrent() const override;

    // Ends every pending timer and queued task; later posts are dropped. Main thread only.
    void shutdown();
    // Timers not yet run or invalidated (repeating ones until invalidated).
    std::size_t pendingTimerCount() const;

    struct State; // the queue and timers, shared with the tasks and timers in flight

private:
    std::shared_ptr<Timer> schedule(std::chrono::milliseconds delay, Task task, bool repeating);

    std::shared_ptr<State> state_;
};

} // namespace platform
