/*
 * A single mutex guards the waiting jobs, the finished ones and the stop flag, and the worker
 * holds it only to move entries in or out, not while a job runs. A submitted job is appended or
 * swapped into its key's entry; the worker runs it, stores its messages and then raises the
 * eventfd, which tells the loop to collect them.
 */
#include "helpertool/HelperQueue.h"

#include <algorithm>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

HelperQueue::HelperQueue(std::string name)
    : name_(std::move(name)), ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      thread_(&HelperQueue::work, this) {
    // Thread names hold 15 characters.
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
}

HelperQueue::~HelperQueue() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool HelperQueue::submit(Waiter waiter, Job job, std::optional<std::uint64_t> key) {
    {
        const std::lock_guard lock(mutex_);
        if (key) {
            // Only waiting entries are searched: a job already started has left the queue, so a
            // new one under its key queues behind it.
            const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                           [&](const Entry& entry) { return entry.key == key; });
            if (same != waiting_.end()) {
                same->job = std::move(job);
                for (auto& earlier : same->waiters)
                    earlier.replaced = true;
                same->waiters.push_back(std::move(waiter));
                return true;
            }
        }
        waiting_.push_back(Entry{key, std::move(job), {std::move(waiter)}});
    }
    wake_.notify_one();
    return false;
}

void HelperQueue::work() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            // Tested before the queue is looked at, so stopping drops the jobs still waiting.
            if (stopping_)
                return;
            entry = std::move(waiting_.front());
            waiting_.pop_front();
        }
        Finished finished{std::move(entry.waiters), entry.job()};
        {
            const std::lock_guard lock(mutex_);
            finished_.push_back(std::move(finished));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(ready_.get(), &one, sizeof one);
    }
}

std::vector<HelperQueue::Finished> HelperQueue::takeFinished() {
    // The counter is cleared before the list is taken. The other way round, a job finishing in
    // between would lose its signal and stay uncollected; this way the worst case is a wake-up
    // that finds an empty list.
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(ready_.get(), &count, sizeof count);
    const std::lock_guard lock(mutex_);
    return std::exchange(finished_, {});
}
