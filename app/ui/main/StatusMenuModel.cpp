#include "app/ui/main/StatusMenuModel.h"

#include "app/connection/ZephControl.h"

StatusMenuModel::StatusMenuModel(std::shared_ptr<ZephControl> zeph) : zeph(std::move(zeph)) {
    const auto status =
        this->zeph ? this->zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    vpnStatus.set(status == zephsdk::ZephVPNState::connected    ? ZephConnectionState::Connected
                  : status == zephsdk::ZephVPNState::connecting ? ZephConnectionState::Connecting
                                                                : ZephConnectionState::Disconnected);
}

void StatusMenuModel::zephStatusNotification(ZephConnectionState state) {
    vpnStatus.set(state);
}

void StatusMenuModel::toggle() {
    if (!zeph)
        return;
    switch (zeph->getCurrentVPNStatus()) {
    case zephsdk::ZephVPNState::connecting:
        zeph->cancelVPN();
        return;
    case zephsdk::ZephVPNState::connected:
        zeph->disconnectVPN();
        return;
    default:
        zeph->smartConnect(SelectedInterface::Recommended, ConnectVia::SmartConnect,
                           SelectedInterfaceScreen::Topbar, ConnectionInitiatedBy::User, true,
                           [](const std::optional<platform::Error>&) {});
    }
}
