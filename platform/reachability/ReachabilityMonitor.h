#pragma once

#include "platform/dispatch/Executor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

enum class ReachabilityStatus { Unknown, NotReachable, Reachable };

// Whether the network can be reached, and a listener told of each change on an executor of the
// caller's choice. Implementations call `publish` (from any thread) as they learn the status.
class ReachabilityMonitor {
public:
    using Listener = std::function<void(ReachabilityStatus)>;

    virtual ~ReachabilityMonitor() = default;

    // Reports the current status once, then every change, each on `executor` in order. Replaces
    // an earlier listener. Without an executor or a listener it does nothing.
    void startListening(std::shared_ptr<Executor> executor, Listener listener);
    // No report reaches the listener after this returns, not even one already posted.
    void stopListening();

    ReachabilityStatus status() const;

protected:
    // Records the status; a change is reported to the listener.
    void publish(ReachabilityStatus status);

private:
    struct Session {
        std::shared_ptr<Executor> executor;
        Listener listener;
        std::atomic<bool> active{true};
    };
    void report(const std::shared_ptr<Session>& session, ReachabilityStatus status);

    mutable std::mutex mutex_;
    ReachabilityStatus status_ = ReachabilityStatus::Unknown;
    std::shared_ptr<Session> session_;
};

} // namespace platform
