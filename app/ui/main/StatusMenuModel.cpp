/*
 * Mirrors the engine's connection state for the popover and holds the connect and disconnect steps
 * that StatusMenu also uses. The state is read from the engine once at construction and then
 * follows notifications, while toggle asks the engine afresh instead of relying on vpnStatus. The
 * static helpers take the engine by reference, so toggle and StatusMenu test the pointer first.
 */
#include "app/ui/main/StatusMenuModel.h"

#include "app/core/ZephControl.h"
#include "app/ui/main/ZephStateNotice.h"

StatusMenuModel::StatusMenuModel(std::shared_ptr<ZephControl> zeph) : zeph(std::move(zeph)) {
    const auto status =
        this->zeph ? this->zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    vpnStatus.set(status == zephsdk::ZephVPNState::connected    ? ZephConnectionState::Connected
                  : status == zephsdk::ZephVPNState::connecting ? ZephConnectionState::Connecting
                                                                : ZephConnectionState::Disconnected);
    observers_.add(ZephStateNotice::notificationName, [this](const platform::Notification& n) {
        if (const auto notice = ZephStateNotice::read(n))
            zephStatusNotification(notice->state);
    });
}

void StatusMenuModel::zephStatusNotification(ZephConnectionState state) {
    vpnStatus.set(state);
}

void StatusMenuModel::toggle() {
    if (zeph && !endLiveConnection(*zeph))
        smartConnect(*zeph);
}

bool StatusMenuModel::endLiveConnection(ZephControl& zeph) {
    switch (zeph.getCurrentVPNStatus()) {
    case zephsdk::ZephVPNState::connecting:
        zeph.cancelVPN();
        return true;
    case zephsdk::ZephVPNState::connected:
        zeph.disconnectVPN();
        return true;
    // Neither connecting nor connected: nothing was ended, and false tells the caller to start a
    // connection instead.
    default:
        return false;
    }
}

void StatusMenuModel::smartConnect(ZephControl& zeph) {
    zeph.smartConnect(SelectedInterface::Recommended, ConnectVia::SmartConnect,
                      SelectedInterfaceScreen::Topbar, ConnectionInitiatedBy::User, true,
                      [](const std::optional<platform::Error>&) {});
}
