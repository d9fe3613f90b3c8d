#pragma once

#include "app/account/ApplicationTerminating.h"
#include "app/core/ZephControl.h"
#include "platform/dispatch/Executor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// What happens at the edges of the application's life: the launch-time event, the installed
// version's bookkeeping, ending a waiting login launcher, the task-bar policy while the
// application hides from it, the question whether to disconnect and quit while the VPN is live,
// the clean-up at the end and the reconnect after the computer wakes. Main queue only; it keeps
// no collaborator between calls except those of `Services`. It is also the relaunch's
// ApplicationTerminating (the program installs it).
class WakeReconnect;

class AppDelegate : public ApplicationTerminating,
                    public std::enable_shared_from_this<AppDelegate> {
public:
    enum class TerminateReply { TerminateNow, TerminateLater };

    struct Services {
        // The VPN facade (nothing before the engine is set up: the VPN counts as down).
        std::function<std::shared_ptr<ZephControl>()> makeZeph{};
        // Switches the kill-switch firewall off and calls `done` once, on any thread.
        std::function<void(std::function<void()> done)> disableFirewall{};
        // Ends the application's event loop (after cleanUpOnTerminate).
        std::function<void()> exitApplication{};
        // The quit is decided: the application ends now, or once the firewall's wait is over;
        // a second start must not hand over to it any more.
        std::function<void()> quitting{};
        // Applies the task-bar policy: true regular (an entry in the task bar), false accessory.
        std::function<void(bool regular)> setActivationPolicy{};
        // Whether the login launcher is running, and how to tell it to quit.
        std::function<bool()> launcherIsRunning{};
        std::function<void()> postKillLauncher{};
        // Releases the prevent-sleep lock the general settings hold (none: nothing held).
        std::function<void()> releaseSleepAssertion{};
        std::shared_ptr<platform::Executor> executor{}; // the main queue when null
    };

    // The longest a confirmed quit waits for the firewall to go before the application ends.
    static constexpr std::chrono::seconds quitFirewallWait{3};
    // The distributed notification the launcher quits on; object: the bundle identifier.
    static constexpr const char* killLauncherNotification = "killVelmoraLauncher";

    // The moment the process started (the program stores it first thing).
    static inline std::chrono::system_clock::time_point launchTimestamp =
        std::chrono::system_clock::now();
    // Set by the relaunch: the next termination request is granted without asking.
    static inline std::atomic<bool> forceQuit{false};

    // Services left empty do nothing; the launcher ones default to the session bus.
    static std::shared_ptr<AppDelegate> create(Services services);
    // The program's `disableFirewall`: the kill switch's switch-off at quit (owed to the next
    // start until the helper answers); `done` follows its answer, whatever it is.
    static void disableInstalledFirewall(std::function<void()> done);

    void applicationDidFinishLaunching();
    void applicationWillBecomeActive() { updateActivationPolicy(true); }
    void applicationDidResignActive() { updateActivationPolicy(false); }
    // A request to quit (the status menu's Quit): ends the application now or after the quit
    // question's answer.
    void requestTermination();
    // The computer woke up.
    void macDidWake() { handleWake(); }
    // TERM, INT or HUP: the application ends as after "yes" to the quit question, without
    // asking (while connected it disconnects and switches the kill switch off first).
    void quitOnSignal();
    // The process ends without returning to the event loop (UnplannedExit): the quit as on a
    // signal, waiting on this thread for the firewall's answer, at most until quitFirewallWait
    // has passed since the quit was decided, then the clean-up.
    void quitWithoutEventLoop();

    // ApplicationTerminating: the force-quit flag, and a quit request once the current event is
    // handled.
    void setForceQuit(bool value) override { forceQuit = value; }
    void terminate() override;

    void trackLaunchTime();
    void recordVersionChange();
    void terminateLauncherIfRunning();
    void updateActivationPolicy(bool regular);
    TerminateReply confirmQuitIfConnected();
    void showQuitConfirmation();
    void quitAlertResponse(int response);
    void cleanUpOnTerminate();
    void handleWake();
    void reconnectAfterWake();

private:
    explicit AppDelegate(Services services);
    void terminateNow();
    // Switches the firewall off and ends the application once it answered, or once
    // quitFirewallWait has passed.
    void switchFirewallOffAndTerminate();
    platform::Executor& executor() const;

    // The answer to the quit's switch-off of the firewall, which any thread may wait for.
    class FirewallAnswer;

    Services services_;
    // The last wake's reconnect, while it may dial once more.
    std::shared_ptr<WakeReconnect> wakeReconnect_;
    bool terminating_ = false;
    // "Yes" was answered, or a signal answered it: nothing asks again.
    bool quitDecided_ = false;
    bool cleanedUp_ = false;
    std::shared_ptr<FirewallAnswer> quitFirewall_;
};
