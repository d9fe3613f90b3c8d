#pragma once

#include <memory>

class QObject;

namespace platform {

// Keeps a distributed-notification observer registered; destroying it (or calling reset) ends
// the observation. Create, reset and destroy it on the thread that registered the observer.
class DistributedObserverToken {
public:
    DistributedObserverToken();
    explicit DistributedObserverToken(std::unique_ptr<QObject> receiver);
    ~DistributedObserverToken();
    DistributedObserverToken(DistributedObserverToken&&) noexcept;
    DistributedObserverToken& operator=(DistributedObserverToken&&) noexcept;

    void reset();
    explicit operator bool() const { return receiver_ != nullptr; }

private:
    std::unique_ptr<QObject> receiver_;
};

} // namespace platform
