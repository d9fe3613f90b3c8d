#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <memory>

class ZephControl;

// The model of the status item's popover: the last known connection state and a connect
// toggle. Unlike the status menu's entry, its connect is always a smart connect.
class StatusMenuModel {
public:
    // `zeph` may be missing (no VPN engine yet): the state then reads Disconnected and the
    // toggle does nothing.
    explicit StatusMenuModel(std::shared_ptr<ZephControl> zeph);

    // From the engine's status when made (connected, connecting, else disconnected), then from
    // every state notification.
    platform::Observable<ZephConnectionState> vpnStatus{ZephConnectionState::Disconnected};

    void zephStatusNotification(ZephConnectionState state);
    // Connecting: cancel; connected: disconnect; otherwise a smart connect from the status item.
    void toggle();

    // Connecting: cancel; connected: disconnect. Answers whether it did either.
    static bool endLiveConnection(ZephControl& zeph);
    // A smart connect from the status item, by the user; no completion, no alert.
    static void smartConnect(ZephControl& zeph);

    std::shared_ptr<ZephControl> zeph;

private:
    MainQueueObservers observers_;
};
