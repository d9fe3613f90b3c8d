/*
 * Shows desktop notices over D-Bus without waiting for the service, with one State kept for each
 * identifier. A notice goes from notify to post, which sends the last known id along; the handler
 * of the reply stores the new id and then closes the notice or sends the one that waited.
 * statesMutex_ guards the map and each State's own mutex guards its fields; neither is held while
 * a D-Bus call is sent.
 */
#include "app/account/UserNotificationCenter.h"

#include "app/core/Localization.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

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

void UserNotificationCenter::showNotification(const std::string& message,
                                              const std::string& identifier) {
    notify(message, identifier, false);
}

void UserNotificationCenter::showLegacyNotification(const std::string& message,
                                                    const std::string& identifier) {
    notify(message, identifier, true);
}

void UserNotificationCenter::notify(const std::string& message, const std::string& identifier,
                                    bool withSound) {
    if (connection_.isConnected())
        post(connection_, state(identifier), message, withSound);
}

std::shared_ptr<UserNotificationCenter::State>
UserNotificationCenter::state(const std::string& identifier) const {
    // Entries are not erased once made, so the identifier keeps the same State, and with it its
    // id, for as long as the centre exists.
    std::lock_guard lock(statesMutex_);
    auto& state = states_[identifier];
    if (!state)
        state = std::make_shared<State>();
    return state;
}

// One Notify at a time: a notice asked for while the service has not answered the previous one
// waits (the newest only), so that it can replace that notice by its id.
void UserNotificationCenter::post(QDBusConnection connection, std::shared_ptr<State> state,
                                  const std::string& message, bool withSound) {
    std::uint32_t replaces = 0;
    {
        std::lock_guard lock(state->mutex);
        if (state->inFlight) {
            // With A in flight, asking for B and then C leaves only C waiting, since C overwrites
            // B here.
            state->waiting = {message, withSound};
            return;
        }
        state->inFlight = true;
        replaces = state->id;
    }
    QVariantMap hints;
    if (withSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    auto call = QDBusMessage::createMethodCall(service, path, interfaceName, "Notify");
    call << QString(title) << replaces << QString() << QString(title)
         << QString::fromStdString(message) << QStringList() << hints << -1;
    // The watcher has no parent, so the handler has to free it. The handler holds its own copies
    // of the connection and the State pointer, and so does not depend on the centre still
    // existing.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(call, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [connection, state](QDBusPendingCallWatcher* finished) {
                         QDBusPendingReply<uint> reply = *finished;
                         std::optional<std::pair<std::string, bool>> next;
                         bool close = false;
                         {
                             std::lock_guard lock(state->mutex);
                             state->inFlight = false;
                             // An error or a time-out keeps the earlier id, yet inFlight is
                             // already cleared, so one failed call does not hold back later
                             // notices.
                             if (reply.isValid())
                                 state->id = reply.value();
                             close = std::exchange(state->closeWhenAnswered, false);
                             next = std::exchange(state->waiting, std::nullopt);
                         }
                         finished->deleteLater();
                         // Both calls lock the State's mutex again, so they must come after the
                         // block above has released it.
                         if (close)
                             closeNotice(connection, state);
                         else if (next)
                             post(connection, state, next->first, next->second);
                     });
}

// Asking for an identifier not seen before adds an empty State to the map and gives 0.
std::uint32_t UserNotificationCenter::notificationId(const std::string& identifier) const {
    const auto notice = state(identifier);
    std::lock_guard lock(notice->mutex);
    return notice->id;
}

void UserNotificationCenter::removeAllDeliveredNotifications() {
    if (!connection_.isConnected())
        return;
    // The pointers are copied out first, so that statesMutex_ is free again before closeNotice
    // locks each State.
    std::vector<std::shared_ptr<State>> notices;
    {
        std::lock_guard lock(statesMutex_);
        for (const auto& [identifier, notice] : states_)
            notices.push_back(notice);
    }
    for (const auto& notice : notices)
        closeNotice(connection_, notice);
}

void UserNotificationCenter::closeNotice(QDBusConnection connection,
                                         const std::shared_ptr<State>& state) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(state->mutex);
        // A notice that still waits is dropped, as it has not been sent and has no id to close.
        state->waiting.reset();
        if (state->inFlight) {
            state->closeWhenAnswered = true; // its id is not known yet
            return;
        }
        // Taking the id also resets it to 0, so a second close sends nothing and the next notice
        // is posted as a new one.
        id = std::exchange(state->id, 0);
    }
    if (id == 0)
        return;
    auto call = QDBusMessage::createMethodCall(service, path, interfaceName, "CloseNotification");
    call << id;
    connection.asyncCall(call, callTimeoutMs);
}

void UserNotificationCenter::notifyConnection(ConnectionNotice notice,
                                              const PreservedPreferences& preferences) {
    // The setting holds back only these two messages; showNotification itself does not look at it.
    if (!preferences.allowVPNNotifications())
        return;
    showNotification(Localization::localizedString(notice == ConnectionNotice::Connected
                                                       ? "zeph.connected-notification.message"
                                                       : "zeph.disconnected-notification.message"));
}
