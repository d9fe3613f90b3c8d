#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/dispatch/TimerQueue.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

// An executor backed by one worker thread of its own. Tasks still pending when the queue is
// destroyed are dropped without running.
class SerialQueue final : public Executor {
public:
    explicit SerialQueue(std::string name = "serial");
    ~SerialQueue() override;
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(Task task) override;
    std::shared_ptr<Timer> postAfter(SteadyClock::duration delay, Task task) override;
    std::shared_ptr<Timer> scheduleRepeating(SteadyClock::duration interval, Task task) override;
    SteadyClock::time_point now() const override { return SteadyClock::now(); }
    bool isCurrent() const override;

    // Runs the task on the queue and waits for it; runs it inline when already on the queue.
    // Returns without running it once the queue has stopped.
    void sync(const Task& task);

    // Stops the worker thread after the task it is running, dropping the pending ones and any
    // posted later, and waits for it to end; from one of the queue's own tasks it only stops it.
    void stop();

    const std::string& name() const { return name_; }

private:
    // Shared with the worker thread, so a queue destroyed from one of its own tasks leaves the
    // thread a live state to finish with.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        TimerQueue queue;
        bool stopping = false;
    };

    std::shared_ptr<Timer> schedule(SteadyClock::duration delay, SteadyClock::duration interval,
                                    Task task);
    static void run(const std::shared_ptr<State>& state);

    std::string name_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
    std::thread::id threadId_; // thread_'s, kept after a join
    std::mutex joinMutex_;
};

} // namespace platform
