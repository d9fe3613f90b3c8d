/*
 * Compares version texts and turns an update reply into a verdict, an analytics event and a status
 * to show. handleUpdateApiResponse asks updateStatus for the verdict, which compares the offered
 * and the forced version with the running one through compareVersions. An available update is
 * tracked even when nothing is shown; whether the user is told depends on the silent flag, the
 * automatic-check setting and the connection.
 */
#include "app/account/VersionCheck.h"

#include "app/core/EventTracker.h"
#include "platform/bundle/Bundle.h"

#include <algorithm>
#include <cctype>

using Kind = StartupStatus::Kind;

namespace {

// One part of a version: runs of digits compare as numbers, anything else character by character.
int compareParts(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t startA = i;
            const std::size_t startB = j;
            while (i < a.size() && isDigit(a[i]))
                ++i;
            while (j < b.size() && isDigit(b[j]))
                ++j;
            auto digitsA = a.substr(startA, i - startA);
            auto digitsB = b.substr(startB, j - startB);
            // Without leading zeros the longer run is the larger number, so no conversion is
            // needed and a long run cannot overflow: "010" becomes "10" and beats "9" by length. A
            // run of zeros becomes empty, which makes "0" and "00" equal.
            digitsA.remove_prefix(std::min(digitsA.find_first_not_of('0'), digitsA.size()));
            digitsB.remove_prefix(std::min(digitsB.find_first_not_of('0'), digitsB.size()));
            if (digitsA.size() != digitsB.size())
                return digitsA.size() < digitsB.size() ? -1 : 1;
            if (const int order = digitsA.compare(digitsB); order != 0)
                return order < 0 ? -1 : 1;
            // Equal runs may differ in length, as "01" and "1" do, so i and j can stand at
            // different places from here on.
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one part is used up first, the one with text left is the later: "3beta" comes after
    // "3".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// The next "."-separated part of `version`, taken off its front; "0" once it is used up, and for
// an empty part.
std::string_view nextPart(std::string_view& version) {
    const auto dot = version.find('.');
    const std::string_view part = version.substr(0, dot);
    // After the last part the view is empty, which is what ends the loop in compareVersions.
    version.remove_prefix(dot == std::string_view::npos ? version.size() : dot + 1);
    return part.empty() ? std::string_view("0") : part;
}

} // namespace

int compareVersions(std::string_view a, std::string_view b) {
    // "4.2" against "4.10" ties on the first part, then 2 against 10 gives -1.
    while (!a.empty() || !b.empty()) {
        if (const int order = compareParts(nextPart(a), nextPart(b)); order != 0)
            return order;
    }
    return 0;
}

int updateStatus(const std::string& availableVersion, const std::string& forcedTillVersion) {
    const std::string current = platform::Bundle::main()->shortVersion();
    // An offer that is not newer than the running version ends here, whatever the forced version
    // says.
    if (compareVersions(availableVersion, current) <= 0)
        return 2;
    // The forced version itself is included: with 4.2 running and 4.5 offered, a forced version of
    // 4.2 gives 1 and one of 4.1 gives 0.
    return compareVersions(forcedTillVersion, current) >= 0 ? 1 : 0;
}

VersionCheck::VersionCheck(PreservedPreferences preference,
                           std::function<bool()> connectedOrConnecting,
                           std::function<void(const StartupStatus&)> tell)
    : preference_(std::move(preference)), connectedOrConnecting_(std::move(connectedOrConnecting)),
      tell_(std::move(tell)) {}

void VersionCheck::trackUpdateStatus(const std::string& availableVersion, bool forced) {
    EventTracker::Properties properties;
    properties["current"] = platform::Bundle::main()->shortVersion();
    properties["available"] = availableVersion;
    properties["forced"] = forced;
    properties["auto_update"] = PreservedPreferences().automaticallyCheckForUpdate();
    EventTracker().track(EventTracker::Event::updateAvailable, properties);
}

void VersionCheck::handleUpdateApiResponse(
    const VelmoraService::VersionCheckPayload& payload) const {
    const auto& version = payload.version;
    switch (updateStatus(version.storeVersion, version.forcedTillVersion)) {
    case 0:
        trackUpdateStatus(version.storeVersion, false);
        if (preference_.automaticallyCheckForUpdate() || !payload.silent)
            tell_({Kind::UpdateAvailable, version.storeVersion, version.releaseNoteURL});
        break;
    case 1:
        trackUpdateStatus(version.storeVersion, true);
        // A forced update found by a silent check while connected is tracked but not told.
        if (!connectedOrConnecting_())
            tell_({Kind::ForceUpdateAvailable, version.storeVersion, version.releaseNoteURL});
        else if (!payload.silent)
            tell_({Kind::ForceUpdateAvailableAndConnected});
        break;
    default:
        if (!payload.silent)
            tell_({Kind::AppUptoDate});
        break;
    }
}
