/*
 * Keeps the latest status and passes changes to at most one listener through its executor. Each
 * accepted startListening makes a session of its own, and posted tasks hold that session, so
 * clearing its flag silences reports still waiting in the executor.
 */
#include "platform/reachability/ReachabilityMonitor.h"

namespace platform {

void ReachabilityMonitor::startListening(std::shared_ptr<Executor> executor, Listener listener) {
    if (!executor || !listener)
        return;
    auto session = std::make_shared<Session>();
    session->executor = std::move(executor);
    session->listener = std::move(listener);
    std::lock_guard lock(mutex_);
    if (session_)
        session_->active = false;
    session_ = session;
    // Posted under the lock, so a publish from another thread can't get its report in ahead of
    // this first one.
    report(session, status_);
}

void ReachabilityMonitor::stopListening() {
    std::lock_guard lock(mutex_);
    if (session_)
        session_->active = false;
    session_.reset();
}

ReachabilityStatus ReachabilityMonitor::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void ReachabilityMonitor::publish(ReachabilityStatus status) {
    std::lock_guard lock(mutex_);
    if (status == status_)
        return;
    status_ = status;
    if (session_)
        report(session_, status);
}

void ReachabilityMonitor::report(const std::shared_ptr<Session>& session,
                                 ReachabilityStatus status) {
    session->executor->post([session, status] {
        if (session->active)
            session->listener(status);
    });
}

} // namespace platform
