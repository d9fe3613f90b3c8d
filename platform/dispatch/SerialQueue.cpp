/*
 * Runs tasks in order on a worker thread that sleeps until the next one is due. The queue object
 * and the worker meet only in the shared State: schedule adds entries under its mutex, and run
 * pops them and executes them with the mutex released. Stopping sets a flag that the worker reads
 * between tasks, so a task under way finishes first.
 */
#include "platform/dispatch/SerialQueue.h"

#include <future>
#include <pthread.h>

namespace platform {

SerialQueue::SerialQueue(std::string name) : name_(std::move(name)) {
    // The worker holds its own reference to the state and none to this object, which may be gone
    // before the thread ends.
    thread_ = std::thread([state = state_] { run(state); });
    threadId_ = thread_.get_id();
    // Linux allows a thread name of 15 characters plus the terminator and rejects a longer one,
    // hence the cut.
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

SerialQueue::~SerialQueue() {
    stop();
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable())
        thread_.detach(); // destroyed from one of its own tasks
}

void SerialQueue::stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (isCurrent())
        return;
    // Threads that stop the queue together take turns here: the first joins, the others then find
    // nothing to join.
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable())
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
    TimerQueue dropped; // a stopped queue's, released outside the lock
    {
        std::lock_guard lock(state_->mutex);
        timer = state_->queue.add(SteadyClock::now() + delay, interval, std::move(task));
        // The worker may already have ended, leaving no one to empty the queue, so the new entry
        // is moved out too and destroyed after the lock is released.
        if (state_->stopping) {
            dropped = std::move(state_->queue);
            state_->queue.clear();
        }
    }
    state_->wake.notify_one();
    return timer;
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == threadId_;
}

void SerialQueue::sync(const Task& task) {
    if (isCurrent()) {
        task();
        return;
    }
    // A task the stopped queue drops breaks the promise, which ends the wait too.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    // The promise is shared because std::function needs a copyable callable. `task` can be
    // captured by reference since this call waits until it has run or been dropped.
    post([&task, done = std::move(done)] {
        task();
        done->set_value();
    });
    finished.wait();
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (!state->stopping) {
        if (auto entry = state->queue.popDue(SteadyClock::now())) {
            lock.unlock();
            entry->task();
            const bool repeats = entry->interval != SteadyClock::duration::zero();
            if (!repeats)
                entry.reset(); // release what the task holds before taking the lock again
            lock.lock();
            // If stop came during the run, the entry still goes back; the loop then ends and it is
            // dropped with the rest.
            if (repeats)
                state->queue.reschedule(std::move(*entry), SteadyClock::now());
            continue;
        }
        if (auto due = state->queue.nextDue())
            state->wake.wait_until(lock, *due);
        else
            state->wake.wait(lock);
    }
    // Pending tasks are dropped outside the lock: their captures may post to this queue.
    TimerQueue dropped = std::move(state->queue);
    state->queue.clear();
    lock.unlock();
}

} // namespace platform
