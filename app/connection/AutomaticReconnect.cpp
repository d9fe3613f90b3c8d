/*
 * Checks whether the last connection may be dialled again and, if so, hands the dial to the
 * engine.
 */
#include "app/connection/AutomaticReconnect.h"

#include "app/connection/ConnectionId.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephStateListener.h"

AutomaticReconnect::AutomaticReconnect(std::shared_ptr<Zeph> zeph) : zeph_(std::move(zeph)) {}

// The already-connected refusal comes first and hides an account refusal; without a stored
// connection it is asked about a null server.
std::optional<platform::Error> AutomaticReconnect::refusal() const {
    const auto last = zeph_->appPreference.lastConnection();
    if (auto refusal = zeph_->alreadyConnectedRefusal(last ? last->server : nullptr))
        return refusal;
    return zeph_->accountRefusal();
}

// Does not ask refusal() itself. The id and the check's setting go in before the engine starts
// dialling.
void AutomaticReconnect::reconnect() {
    zeph_->appPreference.setOnGoingConnectionId(makeConnectionId());
    zeph_->zephManager->setDoCheckInternetConnectivity(false);
    zeph_->zephManager->reconnectVPN();
}

std::optional<platform::Error> AutomaticReconnect::reconnectAutomatically() {
    auto refused = refusal();
    if (refused)
        Zeph::StateListener::postReconnectRefused(*refused);
    else
        reconnect();
    return refused;
}
