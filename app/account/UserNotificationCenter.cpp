#include "app/account/UserNotificationCenter.h"

#include "app/core/Localization.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

constexpr const char* interfaceName = "org.freedesktop.Notifications";
constexpr int callTimeoutMs = 5000;

} // namespace

UserNotificationCenter& UserNotificationCenter::current() {
    static UserNotificationCenter center(QDBusConnection::sessionBus());
    return center;
}

UserNotificationCenter::UserNotificationCenter(QDBusConnection connection)
    : connection_(std::move(connection)) {}

void UserNotificationCenter::showNotification(const std::string& message) {
    notify(message, false);
}

void UserNotificationCenter::showLegacyNotification(const std::string& message) {
    notify(message, true);
}

void UserNotificationCenter::notify(const std::string& message, bool withSound) {
    if (!connection_.isConnected())
        return;
    std::uint32_t replaces = 0;
    {
        std::lock_guard lock(state_->mutex);
        replaces = state_->id;
    }
    QVariantMap hints;
    if (withSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    auto call = QDBusMessage::createMethodCall(service, path, interfaceName, "Notify");
    call << QString(title) << replaces << QString() << QString(title)
         << QString::fromStdString(message) << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [state = state_](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<uint> reply = *finished;
                         if (reply.isValid()) {
                             std::lock_guard lock(state->mutex);
                             state->id = reply.value();
                         }
                         finished->deleteLater();
                     });
}

std::uint32_t UserNotificationCenter::notificationId() const {
    std::lock_guard lock(state_->mutex);
    return state_->id;
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = std::exchange(state_->id, 0);
    }
    if (id == 0 || !connection_.isConnected())
        return;
    auto call = QDBusMessage::createMethodCall(service, path, interfaceName, "CloseNotification");
    call << id;
    connection_.asyncCall(call, callTimeoutMs);
}

void UserNotificationCenter::notifyConnection(ConnectionNotice notice,
                                              const PreservedPreferences& preferences) {
    if (!preferences.allowVPNNotifications())
        return;
    showNotification(Localization::localizedString(notice == ConnectionNotice::Connected
                                                       ? "zeph.connected-notification.message"
                                                       : "zeph.disconnected-notification.message"));
}
