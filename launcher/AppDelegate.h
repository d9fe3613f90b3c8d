#pragma once

#include "platform/bundle/Bundle.h"
#include "platform/notifications/DistributedObserverToken.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace VelmoraLauncher {

// The login launcher: starts the main application unless it already runs, then waits for the
// application to tell it to quit ("killVelmoraLauncher" with the application's bundle identifier
// as object). Everything runs on the main thread's event loop.
class AppDelegate {
public:
    explicit AppDelegate(std::shared_ptr<const platform::Bundle> bundle = platform::Bundle::main());

    void applicationDidFinishLaunching();
    void launchMainApplicationIfNeeded();
    // Ends the launcher's event loop.
    void terminate();

    // "Application Bundle identifier" and "Application Name" of the launcher's bundle.
    std::string mainAppBundleIdentifier() const;
    std::string mainAppName() const;

    // The main application's executable for a launcher at `launcherPath`: the path without its
    // last three components (the launcher, LoginItems, Library), then "MacOS", then `appName`.
    // None when the launcher path is not that deep.
    static std::optional<std::filesystem::path>
    mainApplicationPath(const std::filesystem::path& launcherPath, const std::string& appName);

    static constexpr const char* killNotificationName = "killVelmoraLauncher";

private:
    void launchMainApplication();

    std::shared_ptr<const platform::Bundle> bundle_;
    platform::DistributedObserverToken killObserver_;
};

} // namespace VelmoraLauncher
