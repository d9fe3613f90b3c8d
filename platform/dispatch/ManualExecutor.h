#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerQueue.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// A test executor with a virtual clock. Nothing runs until the test drives it: tasks that are
// due run in `runUntilIdle`, and `advance` moves the virtual clock forward, running every timer
// that falls due on the way at its own moment. Tasks may be posted from any thread.
class ManualExecutor final : public Executor {
public:
    ManualExecutor();

    void post(Task task) override;
    std::shared_ptr<Timer> postAfter(SteadyClock::duration delay, Task task) override;
    std::shared_ptr<Timer> scheduleRepeating(SteadyClock::duration interval, Task task) override;
    SteadyClock::time_point now() const override;
    bool isCurrent() const override { return std::this_thread::get_id() == owner_; }

    // Runs every task that is due now, including tasks those tasks post. Returns how many ran.
    std::size_t runUntilIdle();

    // Moves the virtual clock forward by `duration`, running due tasks in time order.
    std::size_t advance(SteadyClock::duration duration);

    // Runs due tasks, waiting up to `realTimeout` of real time for other threads to post more,
    // until `done` holds. Returns whether it does.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds realTimeout = std::chrono::seconds(10));

    // Number of tasks and timers still waiting (due or not).
    bool hasPendingTasks();

    // Ends the executor as the application's main queue ends at exit: the tasks still waiting
    // are dropped, and so is every task posted later (such as the completions of HTTP requests
    // cancelled when a test's client goes), instead of being kept, with what they hold, by an
    // executor that no one runs any more.
    void shutdown();

private:
    std::shared_ptr<Timer> schedule(SteadyClock::duration delay, SteadyClock::duration interval,
                                    Task task);
    bool runOne(SteadyClock::time_point until);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    TimerQueue queue_;
    SteadyClock::time_point now_;
    std::thread::id owner_;
    bool stopped_ = false;
};

} // namespace platform
