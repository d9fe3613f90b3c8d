#include "app/ui/main/NotificationBarModel.h"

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
    observers_.add(hideNotificationName, [this](const platform::Notification&) { hide(); });
}

void NotificationBarModel::show(const Notification& notification) {
    notificationShowing = notification;
    message = Text{notification.title, notification.message};
    primaryButtonTitle = buttonTitle(notification.primaryButtonTitle);
    secondaryButtonTitle = buttonTitle(notification.secondaryButtonTitle);
    color = notification.color;
    closeable = notification.closeable;
    hidden = false;
}

void NotificationBarModel::hide() {
    collapse();
    notificationShowing.reset();
}

void NotificationBarModel::buttonClicked(Action action) {
    if (notificationShowing && notificationShowing->delegate) {
        const Notification copy = *notificationShowing;
        copy.delegate(action, copy);
    }
    collapse();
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
    return "NotificationBarRed";
}
