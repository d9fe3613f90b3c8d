/*
 * Holds the posted messages as a stack and copies its last element into the observables that
 * describe the bar. Notices and direct calls both end in show, hide or buttonClicked, which change
 * messages_ first and then either apply one message or collapse the bar. The stack therefore
 * decides what is on screen, and the observables only follow it.
 */
#include "app/ui/main/NotificationBarModel.h"

#include <algorithm>

namespace {

std::optional<std::string> buttonTitle(const std::optional<std::string>& title) {
    return title && !title->empty() ? title : std::nullopt;
}

} // namespace

NotificationBarModel::NotificationBarModel(platform::NotificationCenter& center)
    : observers_(center) {
    observers_.add(showNotificationName, [this](const platform::Notification& notification) {
        if (const auto* value = notification.objectAs<Notification>())
            show(*value);
    });
    // An object of another type counts like a missing one: the whole stack is cleared.
    observers_.add(hideNotificationName, [this](const platform::Notification& notification) {
        if (const auto* ids = notification.objectAs<MessageIds>())
            hide(*ids);
        else
            hide();
    });
}

// A repeated id moves to the top instead of appearing twice: with a, b waiting and showing, a new
// a leaves b, a.
void NotificationBarModel::show(const Notification& notification) {
    std::erase_if(messages_, [&](const Notification& m) { return m.id == notification.id; });
    messages_.push_back(notification);
    apply(notification);
}

void NotificationBarModel::apply(const Notification& notification) {
    notificationShowing = notification;
    message = Text{notification.title, notification.message};
    primaryButtonTitle = buttonTitle(notification.primaryButtonTitle);
    secondaryButtonTitle = buttonTitle(notification.secondaryButtonTitle);
    color = notification.color;
    closeable = notification.closeable;
    // Set last, so that whoever reacts to the bar appearing finds the new text, buttons and colour
    // in place.
    hidden = false;
}

void NotificationBarModel::hide() {
    messages_.clear();
    collapse();
    notificationShowing.reset();
}

void NotificationBarModel::hide(const MessageIds& ids) {
    if (messages_.empty())
        return;
    // A copy, because erase_if moves and destroys the elements a reference would point into. With
    // a, b, c on the stack, hiding b leaves c on top and touches no observable; hiding c applies
    // b.
    const std::string showing = messages_.back().id;
    std::erase_if(messages_, [&](const Notification& m) {
        return std::find(ids.begin(), ids.end(), m.id) != ids.end();
    });
    if (!messages_.empty() && messages_.back().id == showing)
        return; // only waiting messages went
    if (messages_.empty())
        notificationShowing.reset();
    showNewest();
}

void NotificationBarModel::buttonClicked(Action action) {
    if (messages_.empty()) {
        collapse();
        return;
    }
    // The pressed message goes first, so that what its delegate posts stays.
    const Notification pressed = messages_.back();
    messages_.pop_back();
    if (pressed.delegate)
        pressed.delegate(action, pressed);
    showNewest();
}

void NotificationBarModel::showNewest() {
    if (messages_.empty())
        collapse();
    else
        apply(messages_.back());
}

void NotificationBarModel::collapse() {
    message = std::nullopt;
    primaryButtonTitle = std::nullopt;
    secondaryButtonTitle = std::nullopt;
    hidden = true;
}

const char* NotificationBarModel::colorName(Color color) {
    switch (color) {
    case Color::Red:
        return "NotificationBarRed";
    case Color::Yellow:
        return "NotificationBarYellow";
    case Color::Green:
        return "NotificationBarGreen";
    }
    // Reached only by a value outside the enumerators, which falls back to red.
    return "NotificationBarRed";
}
