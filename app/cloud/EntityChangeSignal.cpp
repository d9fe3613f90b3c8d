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
    if (!pending_)
        return;
    pending_ = false;
    batches_.set(batches_.get() + 1);
}
