#include "platform/dispatch/SerialQueue.h"

#include <future>
#include <pthread.h>

namespace platform {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { run(); });
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // destroyed from one of its own tasks
    else
        thread_.join();
}

void SerialQueue::post(Task task) { schedule({}, {}, std::move(task)); }

std::shared_ptr<Timer> SerialQueue::postAfter(SteadyClock::duration delay, Task task) {
    return schedule(delay, {}, std::move(task));
}

std::shared_ptr<Timer> SerialQueue::scheduleRepeating(SteadyClock::duration interval, Task task) {
    return schedule(interval, interval, std::move(task));
}

std::shared_ptr<Timer> SerialQueue::schedule(SteadyClock::duration delay,
                                             SteadyClock::duration interval, Task task) {
    std::shared_ptr<Timer> timer;
    {
        std::lock_guard lock(mutex_);
        timer = queue_.add(SteadyClock::now() + delay, interval, std::move(task));
    }
    wake_.notify_one();
    return timer;
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

void SerialQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto now = SteadyClock::now();
        if (auto entry = queue_.popDue(now)) {
            lock.unlock();
            entry->task();
            lock.lock();
            if (entry->interval != SteadyClock::duration::zero())
                queue_.reschedule(std::move(*entry), SteadyClock::now());
            continue;
        }
        if (auto due = queue_.nextDue())
            wake_.wait_until(lock, *due);
        else
            wake_.wait(lock);
    }
    queue_.clear();
}

} // namespace platform
