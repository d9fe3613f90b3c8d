/*
 * Helpers for alert handlers: they open pages, merge analytics properties, switch the firewall off
 * and move connect answers to the main executor. The one piece of shared state is the installed
 * EngineAccess, which disableFirewall reads at each call, so a later install takes effect from the
 * next call on.
 */
#include "app/ui/settings/AlertSupport.h"

#include "app/core/LinkDecoration.h"
#include "app/core/MainQueue.h"
#include "app/core/User.h"
#include "app/core/Workspace.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"
#include "platform/bundle/Bundle.h"

namespace alertsupport {

namespace {
// The path of the runtime-support download on the operating system vendor's support host.
constexpr const char* runtimeSupportPath = "/kb/dl1998";

// A function-local static exists from its first use, so install can run before anything else here
// has been called.
EngineAccess& engineAccess() {
    static EngineAccess access;
    return access;
}
} // namespace

void install(EngineAccess access) {
    engineAccess() = std::move(access);
}

void openPage(AppLink page) {
    const std::string address = browserAddress(page);
    // Falls back to the plain address when the link parameters can't be added, so the page is
    // still requested.
    open(appendLinkParameters(address).value_or(address));
}

std::string memberAreaAddress(AppLink page) {
    const User user;
    return user.memberAreaURL(page, user.vpnUsername(), user.uuid());
}

bool open(const std::string& address) {
    return Workspace::shared()->openURL(address);
}

void openRuntimeSupportPage() {
    open("https://" + platform::Bundle::main()->string("Runtime Support Host") +
         runtimeSupportPath);
}

EventTracker::Properties connectedProperties(const AppPreferences& appPreference,
                                             const EventTracker::Properties& own) {
    auto properties = appPreference.analyticsConnectedProperties();
    // Own values win: stored {a: 1, b: 2} with own {b: 3} gives {a: 1, b: 3}.
    for (const auto& [key, value] : own)
        properties[key] = value;
    return properties;
}

void disableFirewall() {
    if (const auto& disable = engineAccess().disableFirewall)
        disable();
    else
        zephhelper::FirewallManager::shared().disableFirewall([](bool) {});
}

void resumeInternet(const AppPreferences& appPreference, EventTracker eventTracker) {
    disableFirewall();
    const auto last = appPreference.lastConnection();
    eventTracker.track(
        EventTracker::Event::resumeInternetIks,
        EventTracker::Properties{
            {"selected_interface",
             last ? std::string(rawValue(last->selectedInterface)) : std::string()}});
}

ZephControl::ConnectCompletion
onMainExecutor(std::function<void(const std::optional<platform::Error>&)> next) {
    // Runs on the answering thread and does nothing but post. The error moves into the posted
    // task, while next is copied and stays usable for another call.
    return [next = std::move(next)](std::optional<platform::Error> error) {
        MainQueue::executor()->post([next, error = std::move(error)] { next(error); });
    };
}

} // namespace alertsupport
