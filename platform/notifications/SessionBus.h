#pragma once

#include "platform/error/Error.h"

#include <optional>
#include <string>

namespace platform {

// Well-known names on the D-Bus session bus. The application and its login launcher each own the
// name made from their bundle identifier while they run, so "is it running" is "does its name
// have an owner". A name is held until it is released or the process ends.
class SessionBus {
public:
    // Whether this process is connected to a session bus.
    static bool isAvailable();

    // The bus name for a bundle identifier: the identifier itself, with every character outside
    // [A-Za-z0-9_-] replaced by '_' and '_' put before an element that is empty or starts with a
    // digit. Case is kept: names differing only in case are different names.
    static std::string nameForBundleIdentifier(const std::string& bundleIdentifier);

    // The names of the main bundle's application and launcher.
    static std::string applicationBusName();
    static std::string launcherBusName();

    // Whether some connection owns `name`; false when the bus cannot be reached.
    static bool nameHasOwner(const std::string& name);

    // Takes `name` for this process, without queueing behind or replacing another owner. An error
    // when another process owns it (code nameTaken) or the bus cannot be reached or refuses.
    [[nodiscard]] static std::optional<Error> claimName(const std::string& name);
    // Asks for `name` as claimName does and returns at once, whatever the bus does: it takes the
    // request before any message this process sends later, so a process that this one answers
    // afterwards finds the name this process's (unless another owned it).
    static void claimNameWithoutWaiting(const std::string& name);
    static void releaseName(const std::string& name);

    static constexpr const char* errorDomain = "SessionBus";
    enum ErrorCode : std::int64_t { busUnavailable = 1, nameTaken = 2, requestFailed = 3 };
};

} // namespace platform
