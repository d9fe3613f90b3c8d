/*
 * Turns calls that may block into queued tasks, which one detached worker runs in order while the
 * caller waits with a deadline. The queue, the flags and the cached values sit in one block owned
 * jointly by the store and the worker, so a late answer still has somewhere to land once the store
 * is gone. A get looks in the cache first, while set and remove go straight to the queue. A
 * prefetch queues its read and returns without waiting.
 */
#include "platform/keychain/TimeLimitedSecretStore.h"

#include "platform/log/Log.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace platform {

struct TimeLimitedSecretStore::Shared {
    using Item = std::pair<std::string, std::string>;

    std::shared_ptr<SecretStore> inner;
    std::chrono::milliseconds timeout{};

    // Guards the members below and the outcome each perform call waits on. The inner store and the
    // time-out are set before the worker starts and then stay unchanged, so they are read without
    // it.
    std::mutex mutex;
    std::condition_variable work;     // a task was queued, or the store went
    std::condition_variable answered; // a task finished
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    bool unresponsive = false; // a call timed out and has not come back
    std::map<Item, std::string> values;

    void run() {
        std::unique_lock lock(mutex);
        while (true) {
            work.wait(lock, [&] { return stopping || !tasks.empty(); });
            // Stopping ends the loop only once the queue is empty, so writes queued before the
            // store went are still attempted.
            if (tasks.empty())
                return; // stopping, and nothing left
            auto task = std::move(tasks.front());
            tasks.pop_front();
            // The task locks the mutex itself and may block for long: run under the lock it would
            // deadlock, and waiting callers could not time out.
            lock.unlock();
            task();
            lock.lock();
            unresponsive = false;
            answered.notify_all();
        }
    }

    // Runs `call` on the worker and waits for it at most the time-out, first forgetting the
    // value of the item it changes. Nothing when it did not answer in time, or the keyring is
    // already known not to answer.
    template <class Result>
    std::optional<Result> perform(const char* operation, std::function<Result()> call,
                                  const std::optional<Item>& changes = std::nullopt) {
        std::unique_lock lock(mutex);
        if (unresponsive)
            return std::nullopt;
        if (changes)
            values.erase(*changes);
        // Shared with the task, because a caller that timed out leaves while the task may still
        // write its result.
        auto outcome = std::make_shared<std::optional<Result>>();
        tasks.push_back([this, outcome, call = std::move(call)] {
            Result result = call();
            std::lock_guard guard(mutex);
            *outcome = std::move(result);
        });
        work.notify_one();
        // The time-out runs from queueing, so tasks ahead use it up: at 500 ms, behind one that
        // needs another 300 ms, this call has 200 ms left. The predicate tests this call's own
        // outcome, as every finished task wakes all waiters.
        if (answered.wait_for(lock, timeout, [&] { return outcome->has_value(); }))
            return std::move(*outcome);
        // The call is not withdrawn: it may still reach the keyring later, and a late get or set
        // then fills the cache.
        unresponsive = true;
        printLine(std::string("Keychain: ") + operation +
                  " failed: the keyring did not answer within " + std::to_string(timeout.count()) +
                  " ms");
        return std::nullopt;
    }
};

TimeLimitedSecretStore::TimeLimitedSecretStore(std::shared_ptr<SecretStore> inner,
                                               std::chrono::milliseconds timeout)
    : shared_(std::make_shared<Shared>()) {
    shared_->inner = std::move(inner);
    shared_->timeout = timeout;
    std::thread worker([shared = shared_] { shared->run(); });
    // Named before detach, after which the thread object has no handle to it.
    pthread_setname_np(worker.native_handle(), "keychain");
    // The thread keeps what it needs alive; a call the keyring never answers must not hold up
    // the store's owner (or the program's exit).
    worker.detach();
}

TimeLimitedSecretStore::~TimeLimitedSecretStore() {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    shared_->work.notify_all();
}

std::optional<std::string> TimeLimitedSecretStore::get(const std::string& prefix,
                                                       const std::string& key) {
    Shared& s = *shared_;
    {
        // The lock ends with this block, since perform locks the same mutex.
        std::lock_guard lock(s.mutex);
        if (auto it = s.values.find({prefix, key}); it != s.values.end())
            return it->second;
    }
    // The reference outlives the store, because the worker running the task holds the shared
    // block.
    auto value = s.perform<std::optional<std::string>>("lookup", [&s, prefix, key] {
        auto found = s.inner->get(prefix, key);
        std::lock_guard lock(s.mutex);
        if (found)
            s.values[{prefix, key}] = *found;
        return found;
    });
    // The outer optional is empty when no answer came, the inner one when the item was not found;
    // the caller gets nothing in both cases.
    return value ? std::move(*value) : std::nullopt;
}

bool TimeLimitedSecretStore::set(const std::string& prefix, const std::string& key,
                                 const std::string& value) {
    Shared& s = *shared_;
    return s
        .perform<bool>(
            "store",
            [&s, prefix, key, value] {
                const bool stored = s.inner->set(prefix, key, value);
                std::lock_guard lock(s.mutex);
                if (stored)
                    s.values[{prefix, key}] = value;
                return stored;
            },
            Shared::Item{prefix, key})
        .value_or(false);
}

bool TimeLimitedSecretStore::remove(const std::string& prefix, const std::string& key) {
    Shared& s = *shared_;
    return s
        .perform<bool>(
            "remove", [&s, prefix, key] { return s.inner->remove(prefix, key); },
            Shared::Item{prefix, key})
        .value_or(false);
}

void TimeLimitedSecretStore::prefetch(const std::string& prefix, const std::string& key) {
    Shared& s = *shared_;
    std::lock_guard lock(s.mutex);
    if (s.unresponsive || s.values.count({prefix, key}))
        return;
    s.tasks.push_back([shared = shared_, prefix, key] {
        auto found = shared->inner->get(prefix, key);
        std::lock_guard guard(shared->mutex);
        if (found)
            shared->values[{prefix, key}] = *found;
    });
    s.work.notify_one();
}

bool TimeLimitedSecretStore::isUnresponsive() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->unresponsive;
}

} // namespace platform
