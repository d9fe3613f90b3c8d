#pragma once

#include "app/core/AppLink.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/ZephControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// What the alert catalogue's builders share: opening pages, the connected analytics
// properties and moving connect answers to the main executor.
namespace alertsupport {

// Opens a fixed page with the application's common link parameters.
void openPage(AppLink page);
// The member-area address of `page` for the stored account (its user name and uuid now).
std::string memberAreaAddress(AppLink page);
// Opens the address; true when it was handed to the browser.
bool open(const std::string& address);
// Opens the operating system vendor's page on installing what the kill switch needs.
void openRuntimeSupportPage();

// The stored properties of the last connect with `own` over them.
EventTracker::Properties connectedProperties(const AppPreferences& appPreference,
                                             const EventTracker::Properties& own = {});

// How the alerts switch the kill switch's firewall off. The application installs the kill
// switch's at start; tests install fakes. Empty keeps the helper framework's shared firewall
// client.
struct EngineAccess {
    std::function<void()> disableFirewall;
};
void install(EngineAccess access);

// Switches the kill switch's firewall off through the helper; the answer is not looked at.
void disableFirewall();
// "Resume Internet": switches the firewall off, then records it with the last connection's
// selected interface (empty without one).
void resumeInternet(const AppPreferences& appPreference, EventTracker eventTracker);

// A connect completion that hands the answer to `next` on the main executor, from whatever
// thread the facade answers on.
ZephControl::ConnectCompletion
onMainExecutor(std::function<void(const std::optional<platform::Error>&)> next);

} // namespace alertsupport
