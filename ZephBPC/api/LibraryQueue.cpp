#include "ZephBPC/api/LibraryQueue.h"

#include "platform/dispatch/SerialQueue.h"

namespace zephbpc {

LibraryQueue::LibraryQueue() : queue_(std::make_shared<platform::SerialQueue>("ZephBPC")) {}

LibraryQueue::~LibraryQueue() {
    close();
}

std::shared_ptr<platform::SerialQueue> LibraryQueue::open() const {
    std::lock_guard lock(mutex_);
    return queue_;
}

void LibraryQueue::post(platform::Task task) {
    if (auto queue = open())
        queue->post(std::move(task));
}

std::shared_ptr<platform::Timer> LibraryQueue::postAfter(platform::SteadyClock::duration delay,
                                                         platform::Task task) {
    auto queue = open();
    return queue ? queue->postAfter(delay, std::move(task)) : nullptr;
}

std::shared_ptr<platform::Timer>
LibraryQueue::scheduleRepeating(platform::SteadyClock::duration interval, platform::Task task) {
    auto queue = open();
    return queue ? queue->scheduleRepeating(interval, std::move(task)) : nullptr;
}

platform::SteadyClock::time_point LibraryQueue::now() const {
    return platform::SteadyClock::now();
}

bool LibraryQueue::isCurrent() const {
    auto queue = open();
    return queue && queue->isCurrent();
}

void LibraryQueue::sync(const platform::Task& task) {
    if (auto queue = open())
        queue->sync(task);
}

void LibraryQueue::close() {
    std::shared_ptr<platform::SerialQueue> closing;
    {
        std::lock_guard lock(mutex_);
        closing = std::move(queue_);
    }
    // Normally the last reference: the thread is joined here (or, when this runs on it, left to
    // end after the current task). A call in progress on another thread ends it instead.
}

} // namespace zephbpc
