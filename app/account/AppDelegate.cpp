#include "app/account/AppDelegate.h"

#include "app/account/WakeReconnect.h"
#include "app/connection/KillSwitch.h"
#include "app/core/AlertPresenter.h"
#include "app/core/AppPreferences.h"
#include "app/core/CoreDataService.h"
#include "app/core/EventTracker.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/SheetHost.h"
#include "app/core/User.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/notifications/DistributedNotificationCenter.h"
#include "platform/notifications/SessionBus.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace {

bool isLive(zephsdk::ZephVPNState status) {
    return status == zephsdk::ZephVPNState::connected ||
           status == zephsdk::ZephVPNState::connecting;
}

} // namespace

class AppDelegate::FirewallAnswer {
public:
    explicit FirewallAnswer(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}

    void arrived() {
        {
            std::lock_guard lock(mutex_);
            arrived_ = true;
        }
        changed_.notify_all();
    }
    // Until it has arrived or its deadline has passed.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, deadline_, [this] { return arrived_; });
    }

private:
    const std::chrono::steady_clock::time_point deadline_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
};

std::shared_ptr<AppDelegate> AppDelegate::create(Services services) {
    if (!services.launcherIsRunning)
        services.launcherIsRunning = [] {
            return platform::SessionBus::nameHasOwner(platform::SessionBus::launcherBusName());
        };
    if (!services.postKillLauncher)
        services.postKillLauncher = [] {
            if (auto error = platform::DistributedNotificationCenter::postNotification(
                    killLauncherNotification,
                    platform::Bundle::main()->applicationBundleIdentifier()))
                platform::printLine("velmora: could not tell the launcher to quit: " +
                                    error->message);
        };
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(services)));
}

void AppDelegate::disableInstalledFirewall(std::function<void()> done) {
    KillSwitch::switchOffAtQuit(std::move(done));
}

AppDelegate::AppDelegate(Services services) : services_(std::move(services)) {}

platform::Executor& AppDelegate::executor() const {
    return services_.executor ? *services_.executor : *MainQueue::executor();
}

void AppDelegate::applicationDidFinishLaunching() {
    trackLaunchTime();
    recordVersionChange();
    // Wake reports reach macDidWake through the program's sleep monitor.
    terminateLauncherIfRunning();
}

void AppDelegate::trackLaunchTime() {
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::system_clock::now() - launchTimestamp;
    EventTracker().track(EventTracker::Event::launched,
                         EventTracker::Properties{{"launch_time", elapsed.count()}});
}

void AppDelegate::recordVersionChange() {
    const std::string current = platform::Bundle::main()->versionString();
    const AppPreferences preferences;
    const std::optional<std::string> stored = preferences.version();
    if (stored == current)
        return;
    if (stored) {
        User().setReadNotificationsFromCloudCache(true);
        EventTracker().track(EventTracker::Event::updated,
                             EventTracker::Properties{{"from", *stored}, {"to", current}});
    }
    preferences.setVersion(current);
}

void AppDelegate::terminateLauncherIfRunning() {
    if (services_.launcherIsRunning())
        services_.postKillLauncher();
}

void AppDelegate::updateActivationPolicy(bool regular) {
    if (AppPreferences().hideFromDock() && services_.setActivationPolicy)
        services_.setActivationPolicy(regular);
}

void AppDelegate::terminate() {
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    // The quit question opens over the window whose user asked to quit.
    executor().post([weak, asking = SheetHost::askingWindow()] {
        std::optional<SheetHost::AskingWindow> scope;
        if (asking)
            scope.emplace(*asking);
        if (auto self = weak.lock())
            self->requestTermination();
    });
}

void AppDelegate::requestTermination() {
    if (terminating_)
        return;
    if (confirmQuitIfConnected() == TerminateReply::TerminateNow)
        terminateNow();
}

AppDelegate::TerminateReply AppDelegate::confirmQuitIfConnected() {
    const auto zeph = services_.makeZeph ? services_.makeZeph() : nullptr;
    if (!zeph || !isLive(zeph->getCurrentVPNStatus()))
        return TerminateReply::TerminateNow;
    if (forceQuit) {
        // A relaunch asks nothing, but the tunnel ends with this process: end it as after "yes",
        // so the kill switch's rules do not hold the machine off the network meanwhile.
        quitAlertResponse(AlertResponse::firstButton);
        return TerminateReply::TerminateLater;
    }
    showQuitConfirmation();
    return TerminateReply::TerminateLater;
}

void AppDelegate::showQuitConfirmation() {
    AlertContent alert;
    alert.addButtonWithTitle(Localization::localizedString("yes"));
    alert.addButtonWithTitle(Localization::localizedString("no"));
    alert.messageText = Localization::localizedString("app.quit");
    alert.informativeText = Localization::localizedString("vpn.disconnect.on.quit");
    const auto presenter = AlertPresenter::shared();
    const auto host = SheetHost::shared();
    const auto window = host ? host->alertWindow() : std::nullopt;
    if (!presenter || !window) {
        // Nowhere to ask: the user asked to quit, so quit as after "yes".
        platform::printLine("velmora: no window for the quit question; disconnecting and quitting");
        quitAlertResponse(AlertResponse::firstButton);
        return;
    }
    terminating_ = true; // until answered, further requests wait for this one
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    presenter->beginSheet(alert, *window, [weak](int response) {
        if (auto self = weak.lock())
            self->quitAlertResponse(response);
    });
}

void AppDelegate::quitOnSignal() {
    // A session's end, a shutdown or a kill: a quit as after "yes", whatever is asked meanwhile.
    if (quitDecided_)
        return;
    const auto zeph = services_.makeZeph ? services_.makeZeph() : nullptr;
    if (zeph && isLive(zeph->getCurrentVPNStatus()))
        return quitAlertResponse(AlertResponse::firstButton);
    quitDecided_ = true;
    terminateNow();
}

void AppDelegate::quitAlertResponse(int response) {
    if (quitDecided_)
        return; // a signal answered for the user meanwhile
    if (response != AlertResponse::firstButton) {
        terminating_ = false; // "no" (or the sheet ended from outside): the application stays
        return;
    }
    quitDecided_ = true;
    terminating_ = true;
    // The tunnel and the kill switch go first: a call on the bus (the quitting name) may keep
    // this thread waiting, the helper's answer does not.
    if (const auto zeph = services_.makeZeph ? services_.makeZeph() : nullptr)
        zeph->disconnectVPN();
    if (!services_.disableFirewall) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        executor().post([weak] {
            if (auto self = weak.lock())
                self->terminateNow();
        });
    } else {
        switchFirewallOffAndTerminate();
    }
    if (services_.quitting)
        services_.quitting();
}

void AppDelegate::switchFirewallOffAndTerminate() {
    // The disconnect's own callback switches the firewall off too, but the process may end
    // before it arrives: switch it off here and wait for the answer, at most quitFirewallWait.
    struct Once {
        std::once_flag flag;
    };
    auto once = std::make_shared<Once>();
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto finish = [weak, once](bool timedOut) {
        std::call_once(once->flag, [&] {
            if (timedOut)
                platform::printLine("velmora: the firewall did not answer in time; quitting");
            if (auto self = weak.lock())
                self->terminateNow();
        });
    };
    auto answer =
        std::make_shared<FirewallAnswer>(std::chrono::steady_clock::now() + quitFirewallWait);
    quitFirewall_ = answer;
    executor().postAfter(quitFirewallWait, [finish] { finish(true); });
    services_.disableFirewall([executor = services_.executor, finish, answer] {
        answer->arrived();
        (executor ? *executor : *MainQueue::executor()).post([finish] { finish(false); });
    });
}

void AppDelegate::quitWithoutEventLoop() {
    quitOnSignal();
    if (quitFirewall_)
        quitFirewall_->wait();
    if (services_.quitting)
        services_.quitting();
    cleanUpOnTerminate();
}

void AppDelegate::terminateNow() {
    if (services_.quitting)
        services_.quitting();
    cleanUpOnTerminate();
    if (services_.exitApplication)
        services_.exitApplication();
}

void AppDelegate::cleanUpOnTerminate() {
    if (std::exchange(cleanedUp_, true))
        return;
    CoreDataService::shared().saveContext();
    if (services_.releaseSleepAssertion)
        services_.releaseSleepAssertion();
}

void AppDelegate::handleWake() {
    if (!PreservedPreferences().autoConnectFromSleep())
        return;
    const auto zeph = services_.makeZeph ? services_.makeZeph() : nullptr;
    if (!zeph || isLive(zeph->getCurrentVPNStatus()))
        return;
    reconnectAfterWake();
}

void AppDelegate::reconnectAfterWake() {
    if (!User().loggedIn())
        return;
    // The account's refusals are told to the user; the network is often not back yet, so the
    // dial goes out without asking it, and once more when the network comes back.
    wakeReconnect_ = WakeReconnect::start(
        services_.makeZeph, services_.executor ? services_.executor : MainQueue::executor());
}
