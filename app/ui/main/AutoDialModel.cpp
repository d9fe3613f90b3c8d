/*
 * Counts down one step per tick and, at the end, closes the prompt and reconnects the VPN. awake
 * starts the repeating timer, updateTime publishes each new count through message, and the last
 * tick stops the timer before it looks at the window. With no window, or no attached panel, it
 * ends there without a reconnect.
 */
#include "app/ui/main/AutoDialModel.h"

#include "app/connection/ZephControl.h"
#include "app/core/AppPreferences.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/ui/settings/SheetHost.h"

#include <charconv>

namespace {

// Seconds since 1 January 2001 UTC, as the shortest decimal text that reads back the same.
std::string newConnectionId() {
    constexpr std::chrono::seconds referenceDate(978307200); // 2001-01-01 in Unix time
    // The offset is removed before the conversion to seconds, so Unix time 978307200.5 becomes the
    // text "0.5".
    const double seconds = std::chrono::duration<double>(
                               std::chrono::system_clock::now().time_since_epoch() - referenceDate)
                               .count();
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, seconds).ptr;
    return std::string(text, end);
}

} // namespace

AutoDialModel::AutoDialModel(std::shared_ptr<ZephControl> zeph)
    : zeph(std::move(zeph)), message(counterMessage(startCount)) {}

void AutoDialModel::awake() {
    if (timer && timer->isValid())
        return;
    // The task holds a shared pointer to the model, so awake needs a model already owned by a
    // shared_ptr.
    timer = MainQueue::executor()->scheduleRepeating(
        tickInterval, [self = shared_from_this()] { self->updateTime(); });
}

void AutoDialModel::updateTime() {
    // With start 2 and end 0, two ticks show 1 and 0, and the third one finishes.
    if (start != end) {
        --start;
        message.set(counterMessage(start));
        return;
    }
    if (timer)
        timer->invalidate();
    const auto host = SheetHost::shared();
    const auto window = host ? host->firstWindow() : std::nullopt;
    if (!window || host->attachedSheet(*window) != SheetHost::SheetKind::Panel)
        return;
    host->endSheet(*window, AlertResponse::stop);
    if (zeph)
        reconnect(*zeph);
}

std::string AutoDialModel::counterMessage(int count) {
    return Localization::localizedFormat("alert.iks.UTC.counter.message %@",
                                         {std::to_string(count)});
}

void AutoDialModel::reconnect(ZephControl& zeph) {
    AppPreferences().setOnGoingConnectionId(newConnectionId());
    zeph.setDoCheckInternetConnectivity(false);
    zeph.reconnectVPN();
}
