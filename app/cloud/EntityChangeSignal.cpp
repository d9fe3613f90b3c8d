#include "app/cloud/EntityChangeSignal.h"

#include "app/core/MainQueue.h"

void EntityChangeSignal::mark() {
    pending_ = true;
    if (held_ == 0)
        schedule();
}

void EntityChangeSignal::markUserChange() {
    userPending_ = true;
    schedule();
}

void EntityChangeSignal::schedule() {
    const auto queue = MainQueue::executor();
    if (posted_ && scheduledOn_.lock() == queue)
        return;
    posted_ = true;
    scheduledOn_ = queue;
    queue->post([this] {
        posted_ = false;
        flush();
    });
}

void EntityChangeSignal::flush() {
    if (held_ > 0 ? !userPending_ : !pending_ && !userPending_)
        return;
    userPending_ = false;
    // While held, the others' changes are told again at the release.
    if (held_ == 0)
        pending_ = false;
    batches_.set(batches_.get() + 1);
}

void EntityChangeSignal::hold() {
    ++held_;
}

void EntityChangeSignal::release() {
    if (held_ == 0 || --held_ > 0 || !pending_)
        return;
    schedule();
}
