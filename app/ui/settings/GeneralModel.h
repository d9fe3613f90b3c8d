#pragma once

#include "app/connection/KillSwitchFailure.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/WindowId.h"
#include "app/core/themeColorName.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "platform/dispatch/Executor.h"
#include "platform/loginitems/LoginItem.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/observable/Observable.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SleepInhibitor;
class ZephControl;

// The general settings: what the General tab shows and does. Each property reads its setting
// when the screen appears (and after the settings are reset); each set call writes the setting the
// way the screen's control does, then does the setting's work. Switches whose work can fail
// (launch at login, preventing sleep, the kill switch) go back, in the property and the store,
// when it does; a kill switch switched off while its helper does not answer stays off, with a
// lasting line, and is switched off when the helper answers again, in this run or a later one
// (KillSwitchOffRetry). Main thread only; answers from other threads are moved to the main
// executor. Make it with make(): work in flight (a helper installation) keeps it alive until it
// ends.
class GeneralModel : public std::enable_shared_from_this<GeneralModel> {
public:
    // Posted when the latency switch changes; object: the new setting as a bool.
    static constexpr const char* enablePingChangedNotification = "EnablePingChangedNotification";
    // How long the helper's installation result stays shown.
    static constexpr double helperLabelSeconds = 2.0;

    struct Collaborators {
        PreservedPreferences preference;
        AppPreferences appPreferences;
        EventTracker eventTracker;
        // Nothing before the VPN engine is set up (no connection can be up then).
        std::shared_ptr<ZephControl> zeph;
        platform::LoginItem loginItem;
        std::shared_ptr<SleepInhibitor> sleepInhibitor;
        std::shared_ptr<KillSwitchFirewall> firewall;
        // The program the helper loads the kill switch's rules with.
        std::filesystem::path runtimeSupport = "/usr/sbin/nft";

        // The application's own: the standard stores, the login launcher, the shared sleep
        // inhibitor and firewall.
        static Collaborators defaults(std::shared_ptr<ZephControl> zeph);
    };

    // The result of a helper installation, shown for helperLabelSeconds; a lasting one (the
    // helper did not answer, refuses this version or this user) stays until the switch is
    // changed again or the kill switch is next switched successfully; one that says the kill
    // switch on is another user's stays until the switch is changed again.
    struct HelperLabel {
        std::string text;
        themeColorName color;
        bool lasting = false;
        // A lasting line that tells a failure (it goes when the kill switch is next switched
        // successfully), not only what the helper answered.
        bool tellsFailure = true;
        friend bool operator==(const HelperLabel&, const HelperLabel&) = default;
    };

    static std::shared_ptr<GeneralModel> make(Collaborators collaborators);
    ~GeneralModel();

    // Switches.
    platform::Observable<bool> startOnLaunch;
    platform::Observable<bool> autoConnectAfterLaunch;
    platform::Observable<bool> preventSleep;
    platform::Observable<bool> autoConnectAfterWake;
    platform::Observable<bool> autoReconnectOnConnectionDrop;
    platform::Observable<bool> autoUpdate;
    platform::Observable<bool> showNotifications;
    platform::Observable<bool> hideDockIcon;
    platform::Observable<bool> enablePing;
    platform::Observable<bool> enableIKS;
    platform::Observable<bool> personaliseServer;
    // True while the kill switch waits for the helper (its status or its installation).
    platform::Observable<bool> killSwitchPending{false};
    // Whether the program the kill switch needs is installed (looked for when the screen
    // appears and when the kill switch is turned).
    platform::Observable<bool> runtimeSupportInstalled{true};
    platform::Observable<std::optional<HelperLabel>> helperStatusLabel;

    // Auto-connect target (a title of autoConnectOptions()) and location.
    platform::Observable<std::optional<std::string>> autoConnectSelectedOption;
    platform::Observable<std::shared_ptr<ZephBPC::Server>> autoConnectLocation;
    platform::Observable<bool> autoConnectLocationOptionSelected{false};
    platform::Observable<themeColorName> colorAutoConnectOptionLabel{themeColorName::Secondary};
    platform::Observable<themeColorName> colorAutoConnectLocationLabel{themeColorName::Secondary};

    platform::Observable<std::string> appearanceSelectedOption;
    platform::Observable<std::optional<std::string>> selectedLanguageName;

    static const std::vector<std::string>& autoConnectOptions();
    // What the pop-up shows for a title of autoConnectOptions(): its text in the shown language
    // (the title itself, in English, stays the value).
    static std::string autoConnectOptionText(const std::string& title);
    static const std::vector<std::string>& appearanceOptions();
    // False while a VPN connection is up or being set up.
    bool canChangeKillSwitch() const;
    // The preferred language's name in that language; nothing when there is none.
    std::optional<std::string> preferredLanguageName() const;

    // The screen's life: reads every setting and follows resets while shown; on leaving, a
    // "Specific Location" target without a location goes back to "Recommended Location".
    void viewWillAppear();
    void viewDidDisappear();

    // What the controls do. `window` is the settings window, for the alerts shown on it.
    void setStartOnLaunch(bool on);
    void setAutoConnectAfterLaunch(bool on);
    void setPreventSleep(bool on);
    void setAutoConnectAfterWake(bool on);
    void setAutoReconnectOnConnectionDrop(bool on);
    void setAutoUpdate(bool on);
    void setShowNotifications(bool on);
    void setHideDockIcon(bool on);
    void setEnablePing(bool on);
    void setEnableIKS(bool on, WindowId window);
    // Opens the page on installing what the kill switch needs.
    void runtimeSupportClicked();
    void setPersonaliseServer(bool on);
    void setAutoConnectSelectedOption(const std::optional<std::string>& title);
    void setAutoConnectLocationOptionSelected(bool selected);
    // What the location picker chose.
    void setAutoConnectLocation(std::shared_ptr<ZephBPC::Server> server);
    // Stores the appearance and reports it; the screen applies it.
    void setAppearanceSelectedOption(const std::string& title);

    // The language sheet: before it opens, and with its answer (1: a language was chosen).
    void languageSheetWillOpen();
    void languageSheetEnded(int response, WindowId window);

    // Asks on `window` whether to reset the account's settings.
    void clearPreferences(WindowId window);
    // After a reset: reads the settings again and brings the login item, the sleep inhibitor and
    // the firewall in line with them.
    void preferencesCleared();

private:
    explicit GeneralModel(Collaborators collaborators);

    void readSettings();
    // Looks for the program the kill switch needs; answers runtimeSupportInstalled.
    bool findRuntimeSupport();
    void readAutoConnectSelectedOption();
    void refreshLabelColors();
    void helperStatusAnswered(bool installed, KillSwitchFirewall::Why why);
    void helperInstalled(const std::optional<platform::Error>& error);
    // The helper's answer to the switch's Off.
    void switchedOff(KillSwitchFirewall::SwitchOff result, KillSwitchFirewall::Why why);
    // A switch-off the helper did not answer, for `why` (nor, with its socket in place, is asked
    // again now): owed.
    void switchOffUnanswered(KillSwitchFirewall::Why why);
    // The kill switch failed to switch on after a connect, or off after one ended: the switch
    // shows the real state and the helper's label tells the user. When the helper did not
    // answer, the state is unknown: the switch keeps the user's choice and a lasting line says
    // that the kill switch may still block traffic.
    void killSwitchFailed(const KillSwitchFailure& failure);
    // The kill switch was switched successfully since: a lasting line goes.
    void killSwitchRecovered();
    void showHelperLabel(bool installed);
    void clearHelperLabel();
    // The helper's socket is there (or was set at run time) and no helper answered, or it
    // refused this version or this user: says which (and, when `stateUnknown`, that its rules may
    // still be loaded) and what to do, until the switch is changed again. A line that a state
    // unknown does not cause asks the helper again every KillSwitch::recheckInterval, and goes
    // or changes at its first answer.
    void showHelperNotAnswering(KillSwitchFailure::Cause cause, bool stateUnknown);
    void showLastingLine(const char* key, bool tellsFailure);
    void askHelperLater();
    // Shows one of the lines that only say why the helper is out of reach.
    bool showsHelperOutOfReach() const;
    void trackKillSwitch();
    // Runs `work` on the main executor with this model kept alive.
    template <typename... Answer>
    std::function<void(Answer...)> onMain(void (GeneralModel::*work)(Answer...));

    Collaborators c_;
    std::shared_ptr<platform::Executor> main_;
    platform::ObserverToken refreshed_;
    platform::ObserverToken killSwitchFailed_;
    platform::ObserverToken killSwitchRecovered_;
    std::shared_ptr<platform::Timer> labelTimer_;
    std::optional<std::string> nameBeforeLanguageChange_;
    // The window the kill switch was last turned in, for what its answer shows.
    WindowId killSwitchWindow_;
    // Why the helper did not answer the last status question of the switch's On.
    KillSwitchFirewall::Why helperSilence_;
    // The switch-off in flight is owed until carried out (a kill switch of this user's may be
    // loaded).
    bool switchOffOwed_ = false;
};
