#pragma once

#include "platform/json/Json.h"
#include "platform/posix/UniqueFd.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Work of the daemon that may wait on a child process (nft, systemctl), run on a worker thread
// beside the loop, one job at a time in the order the jobs came, so the loop never waits on it.
// What a job sends goes back to the loop through `takeFinished`, which `readyFd` announces.
//
// A job queued under a key takes the place of that key's job still waiting (one not started
// yet), keeping its place in the queue, and the requests that waited for the replaced job get
// the messages of the job that replaced it (marked `replaced`). Keyed by user, each user has at
// most one job waiting however many requests it sends.
class HelperQueue {
public:
    // What a job sends back, in order: texts, then one reply.
    using Messages = std::vector<platform::json::Json>;
    using Job = std::function<Messages()>;
    // The request a job answers: the connection that sent it, the id it carried and its
    // command word.
    struct Waiter {
        std::uint64_t ticket = 0;
        std::optional<std::int64_t> id;
        std::string command;
        bool replaced = false; // its own job gave way to a later one
    };
    struct Finished {
        std::vector<Waiter> waiters;
        Messages messages;
    };

    explicit HelperQueue(std::string name);
    // Waits for the job that runs; those still waiting are dropped.
    ~HelperQueue();
    HelperQueue(const HelperQueue&) = delete;
    HelperQueue& operator=(const HelperQueue&) = delete;

    // Queues `job` for `waiter`; true when it took the place of a job waiting under `key`.
    bool submit(Waiter waiter, Job job, std::optional<std::uint64_t> key = std::nullopt);
    // Readable while finished jobs wait to be taken.
    int readyFd() const { return ready_.get(); }
    // The jobs finished since the last call, in the order they finished.
    std::vector<Finished> takeFinished();

private:
    struct Entry {
        std::optional<std::uint64_t> key;
        Job job;
        std::vector<Waiter> waiters;
    };

    void work();

    std::string name_;
    platform::UniqueFd ready_; // an eventfd
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Entry> waiting_;
    std::vector<Finished> finished_;
    bool stopping_ = false;
    std::thread thread_; // last: starts once the rest is in place
};
