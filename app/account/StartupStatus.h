#pragma once

#include <string>

// What the start-up screen shows: the first screen or an update offer.
struct StartupStatus {
    enum class Kind {
        UpdateAvailable,
        ForceUpdateAvailable,
        LoggedIn,
        LoggedOut,
        AppUptoDate,
        ForceUpdateAvailableAndConnected,
        UpdateCheckFailed, // a visible update check got no answer
    };
    Kind kind = Kind::LoggedOut;
    std::string version{};     // the two update cases only
    std::string releaseNote{}; // the two update cases only
    friend bool operator==(const StartupStatus&, const StartupStatus&) = default;
};
