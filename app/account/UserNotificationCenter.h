#pragma once

#include "app/core/PreservedPreferences.h"

#include <QDBusConnection>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

// Local notices through the desktop's notification service (org.freedesktop.Notifications on
// the session bus): title "Velmora", the message as body. Each identifier names one notice of
// the application: a notice replaces the previous one of its identifier (one notification id,
// reused; a notice asked for before the service answered the previous one waits for that
// answer), so connection notices never stack up, and notices of another identifier (the kill
// switch's failure) neither replace them nor are replaced by them. Logout closes them all. The
// service may be missing: a notice then silently shows nowhere. Calls never wait for the service;
// the id it answers arrives through the calling thread's event loop.
class UserNotificationCenter {
public:
    static constexpr const char* title = "Velmora";
    static constexpr const char* service = "org.freedesktop.Notifications";
    static constexpr const char* path = "/org/freedesktop/Notifications";
    // The connected and disconnected notices.
    static constexpr const char* connectionIdentifier = "VelmoraConnectionNotification";
    // The notice that the kill switch failed.
    static constexpr const char* killSwitchIdentifier = "VelmoraKillSwitchNotification";

    // The centre on the session bus, made on first use.
    static UserNotificationCenter& current();

    explicit UserNotificationCenter(QDBusConnection connection);

    void showNotification(const std::string& message,
                          const std::string& identifier = connectionIdentifier);
    // The same, with the desktop's default notification sound.
    void showLegacyNotification(const std::string& message,
                                const std::string& identifier = connectionIdentifier);
    // Closes the application's notices, those shown and those on their way.
    void removeAllDeliveredNotifications();

    // The id of the identifier's notice as the service answered it; 0 while none is known.
    std::uint32_t notificationId(const std::string& identifier = connectionIdentifier) const;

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

    void notify(const std::string& message, const std::string& identifier, bool withSound);
    // The identifier's notice, made on first use.
    std::shared_ptr<State> state(const std::string& identifier) const;
    static void post(QDBusConnection connection, std::shared_ptr<State> state,
                     const std::string& message, bool withSound);
    static void closeNotice(QDBusConnection connection, const std::shared_ptr<State>& state);

    QDBusConnection connection_;
    mutable std::mutex statesMutex_;
    mutable std::map<std::string, std::shared_ptr<State>> states_;
};
