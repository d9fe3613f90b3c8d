/*
 * Runs the countdown that ends in a reconnect. awake starts the repeating timer, each tick goes to
 * updateTime, and the last tick stops the timer, closes the sheet and calls reconnect, which the
 * kill-switch alert also uses for its first button.
 */
#include "app/ui/settings/AutoDialModel.h"

#include "app/connection/ConnectionId.h"
#include "app/core/AppPreferences.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/SheetHost.h"
#include "app/core/ZephControl.h"

AutoDialModel::AutoDialModel(std::shared_ptr<ZephControl> zeph)
    : zeph(std::move(zeph)), message(counterMessage(startCount)) {}

void AutoDialModel::awake() {
    if (timer && timer->isValid())
        return;
    timer = MainQueue::executor()->scheduleRepeating(
        tickInterval, [self = shared_from_this()] { self->updateTime(); });
}

void AutoDialModel::updateTime() {
    if (start != end) {
        --start;
        message.set(counterMessage(start));
        return;
    }
    if (timer)
        timer->invalidate();
    const auto host = SheetHost::shared();
    const auto window = host ? host->firstWindow() : std::nullopt;
    // Without an attached panel the countdown ends here and does not reconnect, so an alert that
    // has already gone cannot trigger a dial.
    if (!window || host->attachedSheet(*window) != SheetHost::SheetKind::Panel)
        return;
    // The stop answer matches neither button of the kill-switch alert, so its handler does not
    // reconnect as well.
    host->endSheet(*window, AlertResponse::stop);
    // A connection that came up meanwhile (the user's, or the second dial after wake) is not
    // dialled over.
    if (!zeph)
        return;
    const auto status = zeph->getCurrentVPNStatus();
    if (status == zephsdk::ZephVPNState::connected || status == zephsdk::ZephVPNState::connecting)
        return;
    reconnect(*zeph);
}

std::string AutoDialModel::counterMessage(int count) {
    return Localization::localizedFormat("alert.iks.UTC.counter.message %@",
                                         {std::to_string(count)});
}

void AutoDialModel::reconnect(ZephControl& zeph) {
    AppPreferences().setOnGoingConnectionId(makeConnectionId());
    zeph.setDoCheckInternetConnectivity(false);
    zeph.reconnectVPN();
}
