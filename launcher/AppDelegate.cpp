#include "launcher/AppDelegate.h"

#include "platform/log/Log.h"
#include "platform/notifications/DistributedNotificationCenter.h"
#include "platform/notifications/SessionBus.h"
#include "platform/posix/Process.h"

#include <QCoreApplication>
#include <QString>

#include <vector>

namespace fs = std::filesystem;
using platform::printLine;
using platform::SessionBus;

namespace VelmoraLauncher {

AppDelegate::AppDelegate(std::shared_ptr<const platform::Bundle> bundle)
    : bundle_(std::move(bundle)) {}

std::string AppDelegate::mainAppBundleIdentifier() const {
    return bundle_->applicationBundleIdentifier();
}

std::string AppDelegate::mainAppName() const {
    return bundle_->applicationName();
}

void AppDelegate::applicationDidFinishLaunching() {
    launchMainApplicationIfNeeded();
}

void AppDelegate::launchMainApplicationIfNeeded() {
    const std::string identifier = mainAppBundleIdentifier();
    if (identifier.empty() || mainAppName().empty()) {
        printLine("VelmoraLauncher: the bundle names no main application");
        QCoreApplication::exit(1);
        return;
    }
    if (!SessionBus::isAvailable()) {
        // Without the bus the application can neither be seen running nor tell us to quit.
        printLine("VelmoraLauncher: no session bus; starting the application and quitting");
        launchMainApplication();
        terminate();
        return;
    }
    if (SessionBus::nameHasOwner(SessionBus::nameForBundleIdentifier(identifier))) {
        terminate();
        return;
    }
    killObserver_ = platform::DistributedNotificationCenter::addObserver(
        killNotificationName, identifier,
        [this](const std::string&, const std::string&) { terminate(); });
    if (!killObserver_)
        printLine("VelmoraLauncher: cannot observe killVelmoraLauncher");
    // The application sees the launcher running by this name. Claiming it is a round trip to the
    // bus, so the observer's match rule is in place there before the application starts.
    if (auto error = SessionBus::claimName(
            SessionBus::nameForBundleIdentifier(bundle_->launcherBundleIdentifier())))
        printLine("VelmoraLauncher: " + error->message);
    launchMainApplication();
}

void AppDelegate::launchMainApplication() {
    const auto path = mainApplicationPath(
        fs::path(QCoreApplication::applicationFilePath().toStdString()), mainAppName());
    if (!path) {
        printLine("VelmoraLauncher: no application path for this launcher location");
        return;
    }
    // As the application starts its own programs: its standard streams and nothing else.
    if (!platform::startDetachedProcess({path->string()}, platform::inheritedEnvironment()))
        printLine("VelmoraLauncher: could not start " + path->string());
}

void AppDelegate::terminate() {
    QCoreApplication::exit(0);
}

std::optional<fs::path> AppDelegate::mainApplicationPath(const fs::path& launcherPath,
                                                         const std::string& appName) {
    const std::vector<fs::path> components(launcherPath.begin(), launcherPath.end());
    // Dropping three must leave at least the root: a relative result would name a program in
    // whatever the working directory happens to be.
    if (!launcherPath.is_absolute() || components.size() < 4)
        return std::nullopt;
    fs::path path;
    for (std::size_t i = 0; i + 3 < components.size(); ++i)
        path /= components[i];
    return path / "MacOS" / appName;
}

} // namespace VelmoraLauncher
