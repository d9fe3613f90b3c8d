#include "app/cloud/EntityChangeSignal.h"

#include "app/core/MainQueue.h"

void EntityChangeSignal::mark() {
    const auto queue = MainQueue::executor();
    const bool scheduled = pending_ && scheduledOn_.lock() == queue;
    pending_ = true;
    if (scheduled)
        return;
    scheduledOn_ = queue;
    queue->post([this] { flush(); });
}

void EntityChangeSignal::flush() {
    if (!pending_ || held_ > 0)
        return;
    pending_ = false;
    batches_.set(batches_.get() + 1);
}

void EntityChangeSignal::hold() {
    ++held_;
}

void EntityChangeSignal::release() {
    if (held_ == 0 || --held_ > 0 || !pending_)
        return;
    scheduledOn_ = MainQueue::executor();
    MainQueue::executor()->post([this] { flush(); });
}
