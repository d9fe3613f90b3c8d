/*
 * Drives the waves' opacity from connection notices. Each notice that carries a ConnectionInfo
 * passes its state and the opacity read at that moment through fadeFor(), and the outcome becomes
 * a fade to 1, a fade to 0 or nothing. Both callbacks are called without a check, so they must not
 * be empty.
 */
#include "app/ui/main/DashboardWavesModel.h"

#include "app/connection/ConnectionInfo.h"
#include "app/ui/main/ZephStateNotice.h"

DashboardWavesModel::Fade DashboardWavesModel::fadeFor(ZephConnectionState state,
                                                       double alphaValue) {
    switch (state) {
    case ZephConnectionState::Connecting:
        // At 0.4, midway through a fade-out, this gives None and the running fade is left alone.
        return alphaValue == 0.0 ? Fade::In : Fade::None;
    case ZephConnectionState::Redialing:
        return Fade::None;
    case ZephConnectionState::Connected:
    case ZephConnectionState::Disconnected:
    case ZephConnectionState::Disconnecting:
    case ZephConnectionState::DialFailed:
    case ZephConnectionState::UnableToAccessInternet:
        // The opacity is not looked at, so a Disconnected notice at 0 still asks for a fade to 0.
        return Fade::Out;
    }
    return Fade::None;
}

DashboardWavesModel::DashboardWavesModel(std::function<double()> alphaValue,
                                         std::function<void(double targetAlpha)> animateAlpha)
    : alphaValue_(std::move(alphaValue)), animateAlpha_(std::move(animateAlpha)) {
    observers_.add(ZephStateNotice::notificationName,
                   [this](const platform::Notification& notification) {
                       if (const auto* info = notification.objectAs<ConnectionInfo>())
                           zephStateDidChanged(info->state);
                   });
}

void DashboardWavesModel::zephStateDidChanged(ZephConnectionState state) {
    switch (fadeFor(state, alphaValue_())) {
    case Fade::None:
        return;
    case Fade::In:
        animateAlpha_(1.0);
        return;
    case Fade::Out:
        animateAlpha_(0.0);
        return;
    }
}
