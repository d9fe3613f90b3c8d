/*
 * Runs each user's queued checks on that user's own thread and hands the outcomes back through an
 * eventfd. submit starts a thread when the user has none running, work drains the queue and ends,
 * and takeFinished collects outcomes and joins ended threads. mutex_ guards the queues and the
 * outcomes, but is not held while a check runs.
 */
#include "helpertool/ClientChecks.h"

#include <sys/eventfd.h>
#include <unistd.h>

ClientChecks::ClientChecks() : ready_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ClientChecks::~ClientChecks() {
    // Joined without the lock, because work needs it to finish; checks still queued run first.
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        for (auto& [uid, user] : users_)
            threads.push_back(std::move(user.thread));
    }
    for (auto& thread : threads) {
        if (thread.joinable())
            thread.join();
    }
}

void ClientChecks::submit(uid_t uid, std::uint64_t ticket, Check check) {
    const std::lock_guard lock(mutex_);
    User& user = users_[uid];
    user.waiting.emplace_back(ticket, std::move(check));
    if (user.running)
        return;
    // A thread that found nothing more to do has ended or is about to.
    if (user.thread.joinable())
        user.thread.join();
    user.running = true;
    user.thread = std::thread(&ClientChecks::work, this, uid);
}

void ClientChecks::work(uid_t uid) {
    for (;;) {
        std::pair<std::uint64_t, Check> next;
        {
            const std::lock_guard lock(mutex_);
            User& user = users_.at(uid);
            if (user.waiting.empty()) {
                // Cleared under the same lock as the empty test, so submit either queues for a
                // live thread or starts a new one. After this the thread never takes the mutex
                // again, so joining it under the lock cannot deadlock.
                user.running = false;
                return;
            }
            next = std::move(user.waiting.front());
            user.waiting.pop_front();
        }
        Outcome outcome = next.second();
        {
            const std::lock_guard lock(mutex_);
            finished_.emplace_back(next.first, std::move(outcome));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(ready_.get(), &one, sizeof one);
    }
}

std::vector<std::pair<std::uint64_t, ClientChecks::Outcome>> ClientChecks::takeFinished() {
    std::uint64_t count = 0;
    // Reset before the list is taken: an outcome added later makes the descriptor readable again,
    // at worst for an empty list.
    [[maybe_unused]] const auto read = ::read(ready_.get(), &count, sizeof count);
    const std::lock_guard lock(mutex_);
    // Users whose thread has ended leave no thread behind.
    for (auto it = users_.begin(); it != users_.end();) {
        User& user = it->second;
        if (user.running || !user.waiting.empty()) {
            ++it;
            continue;
        }
        if (user.thread.joinable())
            user.thread.join();
        it = users_.erase(it);
    }
    return std::exchange(finished_, {});
}
