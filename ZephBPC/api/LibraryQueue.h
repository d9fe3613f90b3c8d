#pragma once

#include "platform/dispatch/Executor.h"

#include <memory>
#include <mutex>

namespace platform {
class SerialQueue;
}

namespace zephbpc {

// The library's serial queue: a worker thread of its own. Closing it (when its manager goes)
// stops the thread once the task it runs ends; work still arriving for it afterwards, such as
// the reply of a request in flight, is dropped instead of running against a library that is no
// longer there.
class LibraryQueue final : public platform::Executor {
public:
    LibraryQueue();
    ~LibraryQueue() override;

    void post(platform::Task task) override;
    // Nothing once closed.
    std::shared_ptr<platform::Timer> postAfter(platform::SteadyClock::duration delay,
                                               platform::Task task) override;
    std::shared_ptr<platform::Timer> scheduleRepeating(platform::SteadyClock::duration interval,
                                                       platform::Task task) override;
    platform::SteadyClock::time_point now() const override;
    bool isCurrent() const override;

    // Runs the task on the queue and waits for it; nothing once closed.
    void sync(const platform::Task& task);
    // Drops the waiting tasks and stops the thread (waiting for it unless called from it).
    void close();

private:
    std::shared_ptr<platform::SerialQueue> open() const;

    mutable std::mutex mutex_;
    std::shared_ptr<platform::SerialQueue> queue_;
};

} // namespace zephbpc
