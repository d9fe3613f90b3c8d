#pragma once

#include "helpertool/HelperLog.h"
#include "platform/posix/UniqueFd.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

// Runs the checks of new connections beside the daemon's loop, so that no client's check delays
// another client's answers. Each user with checks waiting has a thread of its own that runs that
// user's checks one at a time, in the order they came: a slow check (a large executable, a slow
// file system) holds up only the same user's next connections.
class ClientChecks {
public:
    // What a check found: why the connection is refused (nothing: accepted), and the trace and
    // log lines it wrote, for the loop to write out or drop.
    struct Outcome {
        std::optional<std::string> refusal;
        HelperLog::Lines lines;
    };
    using Check = std::function<Outcome()>;

    ClientChecks();
    // Waits for the checks that run.
    ~ClientChecks();
    ClientChecks(const ClientChecks&) = delete;
    ClientChecks& operator=(const ClientChecks&) = delete;

    // Queues `check` behind the other checks of `uid`; its outcome comes back with `ticket`.
    void submit(uid_t uid, std::uint64_t ticket, Check check);
    // Readable while finished outcomes wait to be taken.
    int readyFd() const { return ready_.get(); }
    // The outcomes finished since the last call, in the order they finished.
    std::vector<std::pair<std::uint64_t, Outcome>> takeFinished();

private:
    struct User {
        std::deque<std::pair<std::uint64_t, Check>> waiting;
        std::thread thread;
        bool running = false;
    };

    void work(uid_t uid);

    platform::UniqueFd ready_; // an eventfd
    std::mutex mutex_;
    std::map<uid_t, User> users_;
    std::vector<std::pair<std::uint64_t, Outcome>> finished_;
};
