#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/observable/Observable.h"

#include <cstdint>
#include <memory>

// Tells observers that rows of an entity changed, the way a fetched-results controller does:
// changes made during one task of the main queue (a listener's whole batch, a row marked seen)
// reach the observers once, right after that task, whether or not they were saved yet.
// Used on the main queue only.
class EntityChangeSignal {
public:
    // Records a change; the observers hear of it after the current task of the main queue.
    void mark();
    // Records a change the user made (a message closed or seen): told after the current task
    // also while held, with the changes recorded so far.
    void markUserChange();
    // Tells the observers now of changes recorded so far (nothing when there were none, or
    // while held and the user changed nothing).
    void flush();
    // While held (a batch of changes stored over several tasks), changes are recorded and not
    // told, but for the user's; the last release tells them after the current task.
    void hold();
    void release();

    // The number of batches told so far.
    std::uint64_t batchCount() const { return batches_.get(); }
    // Calls `observer` after each batch.
    [[nodiscard]] platform::Observation observe(std::function<void()> observer) {
        return batches_.observe(
            [observer = std::move(observer)](const std::uint64_t&) { observer(); });
    }

private:
    platform::Observable<std::uint64_t> batches_{0};
    // Posts the telling after the current task, unless it is posted already.
    void schedule();

    bool pending_ = false;
    bool userPending_ = false;
    bool posted_ = false;
    int held_ = 0;
    // The queue the next telling is posted to; posted again when the main queue was replaced.
    std::weak_ptr<platform::Executor> scheduledOn_;
};
