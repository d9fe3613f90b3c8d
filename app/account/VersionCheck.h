#pragma once

#include "app/account/StartupStatus.h"
#include "app/account/VelmoraService.h"
#include "app/core/PreservedPreferences.h"

#include <functional>
#include <string>
#include <string_view>

// The version check's replies as the start-up screen sees them: the offered version's verdict,
// the "update available" event and the status to show.
class VersionCheck {
public:
    VersionCheck(PreservedPreferences preference, std::function<bool()> connectedOrConnecting,
                 std::function<void(const StartupStatus&)> tell);

    void handleUpdateApiResponse(const VelmoraService::VersionCheckPayload& payload) const;
    static void trackUpdateStatus(const std::string& availableVersion, bool forced);

private:
    PreservedPreferences preference_;
    std::function<bool()> connectedOrConnecting_;
    std::function<void(const StartupStatus&)> tell_;
};

// The version verdict: 0 an optional update exists, 1 a forced update exists, 2 up to date.
// The running version is the bundle's short version; versions compare numerically.
int updateStatus(const std::string& availableVersion, const std::string& forcedTillVersion);

// The one comparison of two version texts, for the version check and the update package's check:
// part by part ("."-separated), a missing or empty part counting as 0 ("4.2.0.0" is "4.2");
// within a part, runs of digits compare as numbers ("2.0.10" after "2.0.9"), everything else
// character by character. Negative, zero or positive.
int compareVersions(std::string_view a, std::string_view b);
