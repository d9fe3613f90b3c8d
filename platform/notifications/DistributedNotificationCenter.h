#pragma once

#include "platform/error/Error.h"
#include "platform/notifications/DistributedObserverToken.h"

#include <functional>
#include <optional>
#include <string>

namespace platform {

// Notifications between the processes of the user's session (the application and its login
// launcher), carried as broadcast signals on the D-Bus session bus:
//
//   object path  /com/velmora/DistributedNotificationCenter
//   interface    com.velmora.DistributedNotificationCenter
//   signal       NotificationPosted(s name, s object)
//
// `name` is the notification's name and `object` its object as text (empty when there is none).
// There is no user info. Any process on the session bus may post; observers pick notifications
// by name and, optionally, by object (exact, case-sensitive comparison).
class DistributedNotificationCenter {
public:
    static constexpr const char* objectPath = "/com/velmora/DistributedNotificationCenter";
    static constexpr const char* interfaceName = "com.velmora.DistributedNotificationCenter";
    static constexpr const char* signalName = "NotificationPosted";

    using Handler = std::function<void(const std::string& name, const std::string& object)>;

    // Broadcasts the notification; an error when the session bus cannot be reached.
    [[nodiscard]] static std::optional<Error> postNotification(const std::string& name,
                                                               const std::string& object);

    // Calls `handler` for every notification `name` whose object equals `object` (any object when
    // none is given), on the calling thread, which must run a Qt event loop. The observer stays
    // registered while the returned token lives; the token is empty when the bus cannot be
    // reached or refuses the match.
    [[nodiscard]] static DistributedObserverToken
    addObserver(const std::string& name, const std::optional<std::string>& object, Handler handler);

    // Domain of the errors above.
    static constexpr const char* errorDomain = "DistributedNotificationCenter";
};

} // namespace platform
