#include "platform/notifications/DistributedObserverToken.h"

#include <QObject>

namespace platform {

DistributedObserverToken::DistributedObserverToken() = default;
DistributedObserverToken::DistributedObserverToken(std::unique_ptr<QObject> receiver)
    : receiver_(std::move(receiver)) {}
DistributedObserverToken::~DistributedObserverToken() = default;
DistributedObserverToken::DistributedObserverToken(DistributedObserverToken&&) noexcept = default;
DistributedObserverToken&
DistributedObserverToken::operator=(DistributedObserverToken&&) noexcept = default;

// The bus connection forgets the signal hooks of a receiver when it is destroyed.
void DistributedObserverToken::reset() {
    receiver_.reset();
}

} // namespace platform
