#pragma once

#include "app/core/PreservedPreferences.h"

#include <QDBusConnection>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Local notices through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): title "Velmora", the message as body. Every notice replaces the previous
// one of the application (one notification id, reused; a notice asked for before the service
// answered the previous one waits for that answer), so connection notices never stack up; logout
// closes it. The service may be missing: a notice then silently shows nowhere. Calls
// never wait for the service; the id it answers arrives through the calling thread's event
// loop.
class UserNotificationCenter {
public:
    static constexpr const char* title = "Velmora";
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";

    // The centre on the session bus, made on first use.
    static UserNotificationCenter& current();

    explicit UserNotificationCenter(QDBusConnection connection);

    void showNotification(const std::string& message);
    // The same, with the desktop's default notification sound.
    void showLegacyNotification(const std::string& message);
    // Closes the application's notice, if one is shown.
    void removeAllDeliveredNotifications();

    // The id of the application's notice as the service answered it; 0 while none is known.
    std::uint32_t notificationId() const;

    // The notices of the connection view: the localised connected or disconnected message,
    // only while the user allows VPN notifications.
    enum class ConnectionNotice { Connected, Disconnected };
    void notifyConnection(ConnectionNotice notice,
                          const PreservedPreferences& preferences = PreservedPreferences());

private:
    struct State {
        std::mutex mutex;
        std::uint32_t id = 0; // 0: none yet
        bool inFlight = false;
        std::optional<std::pair<std::string, bool>> waiting; // message, with sound
        bool closeWhenAnswered = false;
    };

    void notify(const std::string& message, bool withSound);
    static void post(QDBusConnection connection, std::shared_ptr<State> state,
                     const std::string& message, bool withSound);
    static void closeNotice(QDBusConnection connection, const std::shared_ptr<State>& state);

    QDBusConnection connection_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
