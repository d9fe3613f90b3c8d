#pragma once

#include <string>

// What the start-up screen sets on the in-app update screen (its third tab) before showing it:
// whether the update is forced, the version on offer and its release notes' address.
class UpdateScreen {
public:
    virtual ~UpdateScreen() = default;
    virtual void setForceUpdate(bool forceUpdate) = 0;
    virtual void setAvailableVersion(const std::string& version) = 0;
    virtual void setReleaseNote(const std::string& address) = 0;

    // Posted by the update screen when the user postpones an optional update (no object).
    static constexpr const char* remindMeLaterClickedNotification = "RemindMeLaterClicked";
};
