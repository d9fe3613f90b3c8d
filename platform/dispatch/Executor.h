#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

using Task = std::function<void()>;
using SteadyClock = std::chrono::steady_clock;

// A scheduled task that can be cancelled. Invalidating a timer that already ran (or was
// invalidated) does nothing.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

// Somewhere to run tasks: the application's main queue, the library's serial queue, or a
// manual executor with a virtual clock in tests. Tasks posted to one executor run one at a
// time, in the order they become due (posting order for tasks due at the same moment).
class Executor {
public:
    virtual ~Executor() = default;

    // Runs the task as soon as possible, after the tasks already queued.
    virtual void post(Task task) = 0;

    // Runs the task once, `delay` from now, unless the returned timer is invalidated first.
    virtual std::shared_ptr<Timer> postAfter(SteadyClock::duration delay, Task task) = 0;

    // Runs the task every `interval`, the first time one interval from now, until the
    // returned timer is invalidated.
    virtual std::shared_ptr<Timer> scheduleRepeating(SteadyClock::duration interval, Task task) = 0;

    // This executor's clock: real monotonic time, or the virtual time of a test executor.
    virtual SteadyClock::time_point now() const = 0;

    // True when called from a task this executor runs (or, for a test executor, from the
    // thread that drives it).
    virtual bool isCurrent() const = 0;
};

} // namespace platform
