/*
 * Keeps tasks in a binary heap and hands them out by due time. Each entry shares an atomic flag
 * with the timer returned for it: cancelling only clears the flag, and the entry is discarded when
 * it reaches the front. An owner pops a due entry, runs it, and passes a repeating one back to
 * reschedule.
 */
#include "platform/dispatch/TimerQueue.h"

#include <algorithm>

namespace platform {

namespace {

// Holds the flag but not the task, so dropping the handle cancels nothing.
class FlagTimer final : public Timer {
public:
    explicit FlagTimer(std::shared_ptr<std::atomic<bool>> valid) : valid_(std::move(valid)) {}
    void invalidate() override { valid_->store(false); }
    bool isValid() const override { return valid_->load(); }

private:
    std::shared_ptr<std::atomic<bool>> valid_;
};

} // namespace

std::shared_ptr<Timer> TimerQueue::add(SteadyClock::time_point due, SteadyClock::duration interval,
                                       Task task) {
    auto valid = std::make_shared<std::atomic<bool>>(true);
    push(Entry{due, nextSequence_++, std::move(task), interval, valid});
    return std::make_shared<FlagTimer>(std::move(valid));
}

// The standard heap calls keep the greatest element in front; `Later` reverses the order, so that
// is the earliest.
void TimerQueue::push(Entry entry) {
    entries_.push_back(std::move(entry));
    std::push_heap(entries_.begin(), entries_.end(), Later());
}

TimerQueue::Entry TimerQueue::pop() {
    std::pop_heap(entries_.begin(), entries_.end(), Later());
    Entry entry = std::move(entries_.back());
    entries_.pop_back();
    return entry;
}

// Clears only the front; cancelled entries deeper in the heap stay until they surface.
void TimerQueue::dropInvalidHead() {
    while (!entries_.empty() && !entries_.front().valid->load())
        pop();
}

std::optional<TimerQueue::Entry> TimerQueue::popDue(SteadyClock::time_point now) {
    dropInvalidHead();
    if (entries_.empty() || entries_.front().due > now)
        return std::nullopt;
    Entry entry = pop();
    if (entry.interval == SteadyClock::duration::zero())
        entry.valid->store(false); // a one-shot timer is spent once it runs
    return entry;
}

void TimerQueue::reschedule(Entry entry, SteadyClock::time_point now) {
    if (!entry.valid->load())
        return;
    entry.due += entry.interval;
    // With an interval of 10 and a due time of 100, a run ending at 105 is next due at 110, but
    // one ending at 135 at 145.
    if (entry.due <= now) // skip runs that were missed while the queue was busy
        entry.due = now + entry.interval;
    entry.sequence = nextSequence_++;
    push(std::move(entry));
}

std::optional<SteadyClock::time_point> TimerQueue::nextDue() {
    dropInvalidHead();
    if (entries_.empty())
        return std::nullopt;
    return entries_.front().due;
}

bool TimerQueue::empty() {
    dropInvalidHead();
    return entries_.empty();
}

void TimerQueue::clear() {
    std::vector<Entry>().swap(entries_);
}

} // namespace platform
