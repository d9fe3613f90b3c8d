#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerQueue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// An executor run by the thread that made it, such as a command-line program's main thread:
// tasks posted from any thread run on that thread while it is inside runUntil, each when it
// falls due on the real clock. Tasks still pending when the loop is destroyed are dropped
// without running.
class RunLoop final : public Executor {
public:
    RunLoop();
    ~RunLoop() override;
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    void post(Task task) override;
    std::shared_ptr<Timer> postAfter(SteadyClock::duration delay, Task task) override;
    std::shared_ptr<Timer> scheduleRepeating(SteadyClock::duration interval, Task task) override;
    SteadyClock::time_point now() const override { return SteadyClock::now(); }
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    // On the loop's own thread: runs tasks as they fall due until `done` holds (it is asked
    // before the first task and after each one) or `deadline` passes. Whether `done` holds.
    bool runUntil(const std::function<bool()>& done, SteadyClock::time_point deadline);

private:
    std::shared_ptr<Timer> schedule(SteadyClock::duration delay, SteadyClock::duration interval,
                                    Task task);

    std::mutex mutex_;
    std::condition_variable wake_;
    TimerQueue queue_;
    std::thread::id owner_;
};

} // namespace platform
