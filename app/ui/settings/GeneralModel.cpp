#include "app/ui/settings/GeneralModel.h"

#include "app/connection/KillSwitch.h"
#include "app/connection/KillSwitchFailure.h"
#include "app/core/Alert.h"
#include "app/core/Localization.h"
#include "app/core/MainQueue.h"
#include "app/core/SheetHost.h"
#include "app/core/ZephControl.h"
#include "app/locations/ZephBPC.h"
#include "app/ui/settings/AlertSupport.h"
#include "app/ui/settings/KillSwitchFirewall.h"
#include "app/ui/settings/LanguageNames.h"
#include "app/ui/settings/PromptAlert.h"
#include "app/ui/settings/SettingsAlert.h"
#include "app/ui/settings/SleepInhibitor.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"

#include <chrono>
#include <unistd.h>

namespace {

// Where no location is chosen for "Specific Location".
std::shared_ptr<ZephBPC::Server> defaultAutoConnectLocation() {
    return std::make_shared<ZephBPC::Server>("US", "United States", ZephBPC::ServerType::Country,
                                             "US");
}

void showNotChanged() {
    Alert().showCritical(
        Localization::localizedString("alert.title.error"),
        Localization::localizedString("settings.preference-not-changed.alert.message"));
}

} // namespace

GeneralModel::Collaborators
GeneralModel::Collaborators::defaults(std::shared_ptr<ZephControl> zeph) {
    return Collaborators{PreservedPreferences(),
                         AppPreferences(),
                         EventTracker(),
                         std::move(zeph),
                         platform::LoginItem::launcherOfMainApplication(),
                         SleepInhibitor::shared(),
                         KillSwitchFirewall::shared()};
}

std::shared_ptr<GeneralModel> GeneralModel::make(Collaborators collaborators) {
    return std::shared_ptr<GeneralModel>(new GeneralModel(std::move(collaborators)));
}

GeneralModel::GeneralModel(Collaborators collaborators)
    : c_(std::move(collaborators)), main_(MainQueue::executor()) {
    findRuntimeSupport();
}

GeneralModel::~GeneralModel() {
    if (labelTimer_)
        labelTimer_->invalidate();
}

const std::vector<std::string>& GeneralModel::autoConnectOptions() {
    return autoConnectViaTitles();
}

std::string GeneralModel::autoConnectOptionText(const std::string& title) {
    using Via = PreservedPreferences::AutoConnectVia;
    switch (autoConnectViaFromTitle(title)) {
    case Via::AutoSelect:
        return Localization::localizedString("settings.general.auto-connect.recommended");
    case Via::LastConnected:
        return Localization::localizedString("settings.general.auto-connect.recent");
    case Via::Location:
        return Localization::localizedString("settings.general.auto-connect.specific");
    }
    return title;
}

const std::vector<std::string>& GeneralModel::appearanceOptions() {
    return appearanceOptionTitles();
}

bool GeneralModel::findRuntimeSupport() {
    std::error_code error;
    runtimeSupportInstalled.set(std::filesystem::is_regular_file(c_.runtimeSupport, error) &&
                                ::access(c_.runtimeSupport.c_str(), X_OK) == 0);
    return runtimeSupportInstalled.get();
}

void GeneralModel::runtimeSupportClicked() {
    alertsupport::openRuntimeSupportPage();
}

bool GeneralModel::canChangeKillSwitch() const {
    if (!c_.zeph)
        return true;
    const auto status = c_.zeph->getCurrentVPNStatus();
    return status != zephsdk::ZephVPNState::connecting &&
           status != zephsdk::ZephVPNState::connected;
}

std::optional<std::string> GeneralModel::preferredLanguageName() const {
    return languagenames::nameInItself(c_.appPreferences.preferredLanguageCode());
}

// Reading.

void GeneralModel::readSettings() {
    const auto& p = c_.preference;
    startOnLaunch.set(p.launchOnStartUp());
    autoConnectAfterLaunch.set(p.reconnectOnLaunch());
    preventSleep.set(p.preventSleep());
    autoConnectAfterWake.set(p.autoConnectFromSleep());
    autoReconnectOnConnectionDrop.set(p.autoReconnectOnConnectionDrop());
    autoUpdate.set(p.automaticallyCheckForUpdate());
    showNotifications.set(p.allowVPNNotifications());
    hideDockIcon.set(c_.appPreferences.hideFromDock());
    enablePing.set(p.enablePing());
    if (!killSwitchPending.get())
        enableIKS.set(p.enableIKS());
    personaliseServer.set(p.enablePersonaliseServer());
    autoConnectLocation.set(p.autoConnectServer());
    readAutoConnectSelectedOption();
    appearanceSelectedOption.set(title(c_.appPreferences.appearance()));
}

void GeneralModel::readAutoConnectSelectedOption() {
    const auto via = c_.preference.autoConnectVia();
    autoConnectSelectedOption.set(std::string(title(via)));
    setAutoConnectLocationOptionSelected(via == PreservedPreferences::AutoConnectVia::Location);
}

void GeneralModel::refreshLabelColors() {
    const bool active = autoConnectAfterLaunch.get();
    colorAutoConnectOptionLabel.set(active ? themeColorName::Secondary
                                           : themeColorName::SecondaryDisabled);
    colorAutoConnectLocationLabel.set(active && autoConnectLocationOptionSelected.get()
                                          ? themeColorName::Secondary
                                          : themeColorName::SecondaryDisabled);
}

void GeneralModel::viewWillAppear() {
    readSettings();
    findRuntimeSupport();
    selectedLanguageName.set(preferredLanguageName());
    refreshLabelColors();
    std::weak_ptr<GeneralModel> weak = weak_from_this();
    refreshed_ = platform::NotificationCenter::defaultCenter().addObserver(
        PreservedPreferences::preferencesRefreshedNotification,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->preferencesCleared();
        },
        main_.get());
    killSwitchFailed_ = platform::NotificationCenter::defaultCenter().addObserver(
        KillSwitchFailure::notificationName,
        [weak](const platform::Notification& notification) {
            const auto* failure = notification.objectAs<KillSwitchFailure>();
            if (auto self = weak.lock(); self && failure)
                self->killSwitchFailed(*failure);
        },
        main_.get());
    killSwitchRecovered_ = platform::NotificationCenter::defaultCenter().addObserver(
        KillSwitchFailure::recoveredNotificationName,
        [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->killSwitchRecovered();
        },
        main_.get());
    // A failure told while the screen was closed, whose state is still unknown.
    if (const auto failure = KillSwitch::outstandingFailure();
        failure && failure->stateUnknown() && !killSwitchPending.get())
        showHelperNotAnswering(failure->cause, true);
}

void GeneralModel::viewDidDisappear() {
    refreshed_.reset();
    killSwitchFailed_.reset();
    killSwitchRecovered_.reset();
    if (c_.preference.autoConnectVia() == PreservedPreferences::AutoConnectVia::Location &&
        !c_.preference.autoConnectServer())
        c_.preference.setAutoConnectVia(PreservedPreferences::AutoConnectVia::AutoSelect);
}

// Switches whose setting is all there is.

void GeneralModel::setAutoConnectAfterLaunch(bool on) {
    c_.preference.setReconnectOnLaunch(on);
    autoConnectAfterLaunch.set(on);
    refreshLabelColors();
}

void GeneralModel::setAutoConnectAfterWake(bool on) {
    c_.preference.setAutoConnectFromSleep(on);
    autoConnectAfterWake.set(on);
}

void GeneralModel::setAutoReconnectOnConnectionDrop(bool on) {
    c_.preference.setAutoReconnectOnConnectionDrop(on);
    autoReconnectOnConnectionDrop.set(on);
}

void GeneralModel::setAutoUpdate(bool on) {
    c_.preference.setAutomaticallyCheckForUpdate(on);
    autoUpdate.set(on);
}

void GeneralModel::setShowNotifications(bool on) {
    c_.preference.setAllowVPNNotifications(on);
    showNotifications.set(on);
}

void GeneralModel::setPersonaliseServer(bool on) {
    c_.preference.setEnablePersonaliseServer(on);
    personaliseServer.set(on);
}

void GeneralModel::setHideDockIcon(bool on) {
    c_.appPreferences.setHideFromDock(on);
    hideDockIcon.set(on);
    if (on)
        c_.eventTracker.track(EventTracker::Event::hideDockIcon);
}

void GeneralModel::setEnablePing(bool on) {
    c_.preference.setEnablePing(on);
    enablePing.set(on);
    platform::NotificationCenter::defaultCenter().post(enablePingChangedNotification, on);
}

// Switches with work behind them.

void GeneralModel::setStartOnLaunch(bool on) {
    const bool previous = startOnLaunch.get();
    startOnLaunch.set(on);
    if (auto error = c_.loginItem.setEnabled(on)) {
        platform::printLine("Launch at login not changed: " + error->message);
        c_.preference.setLaunchOnStartUp(previous);
        startOnLaunch.set(previous);
        showNotChanged();
        return;
    }
    c_.preference.setLaunchOnStartUp(on);
}

void GeneralModel::setPreventSleep(bool on) {
    c_.preference.setPreventSleep(on);
    preventSleep.set(on);
    if (!on) {
        c_.sleepInhibitor->release();
        return;
    }
    if (auto error = c_.sleepInhibitor->acquire()) {
        platform::printLine("Preventing sleep failed: " + error->message);
        c_.preference.setPreventSleep(false);
        preventSleep.set(false);
        showNotChanged();
    }
}

// The auto-connect target and location.

void GeneralModel::setAutoConnectSelectedOption(const std::optional<std::string>& title) {
    const auto via = autoConnectViaFromTitle(title);
    c_.preference.setAutoConnectVia(via);
    autoConnectSelectedOption.set(std::string(::title(via)));
    setAutoConnectLocationOptionSelected(via == PreservedPreferences::AutoConnectVia::Location);
    refreshLabelColors();
}

void GeneralModel::setAutoConnectLocationOptionSelected(bool selected) {
    autoConnectLocationOptionSelected.set(selected);
    if (selected && !c_.preference.autoConnectServer())
        setAutoConnectLocation(defaultAutoConnectLocation());
}

void GeneralModel::setAutoConnectLocation(std::shared_ptr<ZephBPC::Server> server) {
    c_.preference.setAutoConnectServer(server);
    autoConnectLocation.set(std::move(server));
}

// Appearance and language.

void GeneralModel::setAppearanceSelectedOption(const std::string& title) {
    const auto option = appearanceOptionFromTitle(title);
    static constexpr const char* themes[] = {"system", "light", "dark"};
    c_.eventTracker.track(EventTracker::Event::setTheme,
                          EventTracker::Properties{{"theme", themes[static_cast<int>(option)]}});
    c_.appPreferences.setAppearance(option);
    appearanceSelectedOption.set(::title(option));
}

void GeneralModel::languageSheetWillOpen() {
    nameBeforeLanguageChange_ = preferredLanguageName();
}

void GeneralModel::languageSheetEnded(int response, WindowId window) {
    if (response != 1)
        return;
    const auto before = std::exchange(nameBeforeLanguageChange_, std::nullopt);
    const auto after = preferredLanguageName();
    selectedLanguageName.set(after);
    platform::UserDefaults::standard().set(
        "AppleLanguages", platform::DefaultsArray{c_.appPreferences.preferredLanguageCode()});
    c_.eventTracker.track(EventTracker::Event::changeLanguage,
                          EventTracker::Properties{{"current_language", before.value_or("")},
                                                   {"selected_language", after.value_or("")}});
    SettingsAlert().showChangeLanguage(window);
}

// Resetting the settings.

void GeneralModel::clearPreferences(WindowId window) {
    SettingsAlert().showClearPreferences(c_.preference, window);
}

void GeneralModel::preferencesCleared() {
    readSettings();
    setAutoConnectLocation(nullptr);
    setAutoConnectSelectedOption(
        std::string(title(PreservedPreferences::AutoConnectVia::AutoSelect)));

    // Only the screen reloads: no switch's handler runs, so the login item, the sleep lock and
    // the kill switch's firewall (which may be guarding a live connection) stay as they are.
}

// The kill switch.

template <typename... Answer>
std::function<void(Answer...)> GeneralModel::onMain(void (GeneralModel::*work)(Answer...)) {
    // The reference moves to the main executor, so the model never ends on the answering thread.
    return [self = shared_from_this(), work](Answer... answer) mutable {
        const auto main = self->main_;
        main->post([self = std::move(self), work, answer...] { ((*self).*work)(answer...); });
    };
}

void GeneralModel::trackKillSwitch() {
    c_.eventTracker.track(
        EventTracker::Event::toggleIks,
        EventTracker::Properties{{"status", c_.preference.enableIKS() ? "enabled" : "disabled"}});
}

void GeneralModel::setEnableIKS(bool on, WindowId window) {
    if (killSwitchPending.get()) {
        enableIKS.notify();
        return;
    }
    killSwitchWindow_ = window;
    const bool previous = enableIKS.get();
    enableIKS.set(on);
    if (!canChangeKillSwitch()) {
        enableIKS.set(previous);
        c_.preference.setEnableIKS(previous);
        SettingsAlert().showKillSwitchCannotChange(window);
        return;
    }
    // Without the packet filter the helper loads no rules: the switch stays off, whichever way
    // it was turned, and the alert names the package.
    if (!findRuntimeSupport()) {
        platform::printLine("The kill switch needs " + c_.runtimeSupport.string() +
                            " (the nftables package), which is missing");
        enableIKS.set(false);
        c_.preference.setEnableIKS(false);
        PromptAlert().showRuntimeSupport();
        return;
    }
    // The switch really changes: a lasting line told before goes.
    if (const auto& label = helperStatusLabel.get(); label && label->lasting)
        clearHelperLabel();
    killSwitchPending.set(true);
    if (!on) {
        c_.preference.setEnableIKS(false);
        // No connection holds the kill switch now, a dropped one neither; the switch-off is owed
        // until the helper carries it out, also when the program ends before it answers, while a
        // kill switch of this user's may be loaded.
        switchOffOwed_ = KillSwitch::settingTurnedOff();
        trackKillSwitch();
        c_.firewall->disableFirewall(onMain(&GeneralModel::switchedOff));
        return;
    }
    c_.firewall->helperStatus(onMain(&GeneralModel::helperStatusAnswered));
}

void GeneralModel::helperStatusAnswered(bool installed, KillSwitchFirewall::Why why) {
    helperSilence_ = why;
    c_.preference.setEnableIKS(installed);
    if (installed) {
        killSwitchPending.set(false);
        trackKillSwitch();
        KillSwitch::succeeded(KillSwitch::Change::settingChanged);
        return;
    }
    c_.firewall->installHelper(
        [self = shared_from_this()](std::optional<platform::Error> error) mutable {
            const auto main = self->main_;
            main->post([self = std::move(self), error] { self->helperInstalled(error); });
        });
}

void GeneralModel::helperInstalled(const std::optional<platform::Error>& error) {
    killSwitchPending.set(false);
    if (error) {
        platform::printLine("The helper was not installed: " + error->message);
        c_.preference.setEnableIKS(false);
        if (c_.firewall->helperShouldAnswer())
            showHelperNotAnswering(KillSwitchFailure::causeOf(helperSilence_), false);
        else
            showHelperLabel(false);
        c_.eventTracker.track(EventTracker::Event::helpertool,
                              EventTracker::Properties{{"installed", "false"}});
        enableIKS.set(false);
        return;
    }
    c_.preference.setEnableIKS(true);
    showHelperLabel(true);
    trackKillSwitch();
    c_.eventTracker.track(EventTracker::Event::helpertool,
                          EventTracker::Properties{{"installed", "true"}});
    enableIKS.set(true);
    KillSwitch::succeeded(KillSwitch::Change::settingChanged);
}

void GeneralModel::switchedOff(KillSwitchFirewall::SwitchOff result, KillSwitchFirewall::Why why) {
    using SwitchOff = KillSwitchFirewall::SwitchOff;
    switch (result) {
    case SwitchOff::done:
        killSwitchPending.set(false);
        KillSwitch::succeeded(KillSwitch::Change::switchedOff);
        return;
    case SwitchOff::anotherUsers:
        // This user's kill switch is off; the one on is another user's, which stays theirs. The
        // setting stays Off, and the line says whose kill switch still blocks traffic.
        platform::printLine("The kill switch that is on belongs to another user; this user's "
                            "is off");
        killSwitchPending.set(false);
        KillSwitch::succeeded(KillSwitch::Change::switchedOff);
        showLastingLine("helpertool.another.user", false);
        return;
    case SwitchOff::unanswered:
    case SwitchOff::notSent:
        return switchOffUnanswered(why);
    case SwitchOff::notDone:
        break;
    }
    // Nothing to switch off where no helper is installed; a helper that answers still holds the
    // firewall up, so the switch goes back On.
    c_.firewall->helperStatus(
        [self = shared_from_this()](bool helperThere, KillSwitchFirewall::Why why) mutable {
            const auto main = self->main_;
            main->post([self = std::move(self), helperThere, why] {
                if (!helperThere)
                    return self->switchOffUnanswered(why);
                self->killSwitchPending.set(false);
                platform::printLine("The kill switch's firewall could not be switched off");
                KillSwitch::forgetOwedSwitchOff();
                self->c_.preference.setEnableIKS(true);
                self->enableIKS.set(true);
                const SheetHost::AskingWindow asking(self->killSwitchWindow_);
                showNotChanged();
            });
        });
}

void GeneralModel::switchOffUnanswered(KillSwitchFirewall::Why why) {
    killSwitchPending.set(false);
    if (!c_.firewall->helperShouldAnswer()) {
        // No helper is installed: no rules of it can be loaded.
        KillSwitch::succeeded(KillSwitch::Change::switchedOff);
        return;
    }
    const auto cause = KillSwitchFailure::causeOf(why);
    if (!switchOffOwed_) {
        // No kill switch of this user's can be loaded: nothing is owed, and the line only says
        // why the helper is out of reach.
        showHelperNotAnswering(cause, false);
        return;
    }
    // One that is installed and does not answer (nor is asked again: that would only keep the
    // user waiting) may have left its rules loaded: the user's Off stays, the line says the
    // rules may still block traffic, and they are switched off when the helper answers again.
    showHelperNotAnswering(cause, true);
    KillSwitch::oweSwitchOff(cause);
}

void GeneralModel::killSwitchFailed(const KillSwitchFailure& failure) {
    // The store already holds the state the helper reported (or, when it did not answer, the
    // user's choice); a change in flight settles it.
    if (!killSwitchPending.get())
        enableIKS.set(failure.firewallEnabled.value_or(c_.preference.enableIKS()));
    if (failure.stateUnknown())
        showHelperNotAnswering(failure.cause, true);
    else if (!failure.helperAnswered && failure.cause != KillSwitchFailure::Cause::didNotAnswer)
        showHelperNotAnswering(failure.cause, false); // it refused: the line says why
    else if (!failure.helperAnswered)
        showHelperLabel(false);
    else if (const auto& label = helperStatusLabel.get();
             label && label->lasting && label->tellsFailure)
        clearHelperLabel(); // the helper answered: its silence is over, and the switch shows why
}

void GeneralModel::killSwitchRecovered() {
    if (const auto& label = helperStatusLabel.get(); label && label->lasting && label->tellsFailure)
        clearHelperLabel();
}

void GeneralModel::clearHelperLabel() {
    if (labelTimer_)
        labelTimer_->invalidate();
    labelTimer_.reset();
    helperStatusLabel.set(std::nullopt);
}

void GeneralModel::showHelperLabel(bool installed) {
    helperStatusLabel.set(
        HelperLabel{Localization::localizedString(installed ? "helpertool.installed"
                                                            : "helpertool.not.installed"),
                    // As text on the window, the theme's good and bad text colours (the message
                    // bar's fills of the same hues do not read there).
                    installed ? themeColorName::Favorites : themeColorName::Error});
    if (labelTimer_)
        labelTimer_->invalidate();
    labelTimer_ = main_->postAfter(std::chrono::duration_cast<platform::SteadyClock::duration>(
                                       std::chrono::duration<double>(helperLabelSeconds)),
                                   [weak = weak_from_this()] {
                                       if (auto self = weak.lock())
                                           self->helperStatusLabel.set(std::nullopt);
                                   });
}

void GeneralModel::showHelperNotAnswering(KillSwitchFailure::Cause cause, bool stateUnknown) {
    using Cause = KillSwitchFailure::Cause;
    // A helper that refuses this version, or this user, is not mended by a restart: switching
    // the kill switch on installs the current one and adds the user to its group. While the
    // switch shows On, the line does not tell the user to switch it on.
    const bool on = enableIKS.get();
    const char* key = nullptr;
    switch (cause) {
    case Cause::notMember:
        key = !stateUnknown ? "helpertool.not.member"
              : on          ? "helpertool.not.member.state.on"
                            : "helpertool.not.member.state";
        break;
    case Cause::refusesThisVersion:
        key = !stateUnknown ? "helpertool.refuses"
              : on          ? "helpertool.refuses.state.on"
                            : "helpertool.refuses.state";
        break;
    case Cause::didNotAnswer:
        key = stateUnknown ? "helpertool.not.answering.state" : "helpertool.not.answering";
        break;
    }
    showLastingLine(key, true);
    // A line that only says why the helper is out of reach asks it again until it answers;
    // one about a state unknown goes with the failure it tells (KillSwitch asks for that).
    if (!stateUnknown)
        askHelperLater();
}

void GeneralModel::showLastingLine(const char* key, bool tellsFailure) {
    if (labelTimer_)
        labelTimer_->invalidate();
    labelTimer_.reset();
    helperStatusLabel.set(
        HelperLabel{Localization::localizedString(key), themeColorName::Error, true, tellsFailure});
}

void GeneralModel::askHelperLater() {
    labelTimer_ = main_->postAfter(
        std::chrono::duration_cast<platform::SteadyClock::duration>(KillSwitch::recheckInterval),
        [weak = weak_from_this()] {
            const auto self = weak.lock();
            if (!self || self->killSwitchPending.get() || !self->showsHelperOutOfReach())
                return;
            self->c_.firewall->helperStatus([weak](bool answers, KillSwitchFirewall::Why why) {
                const auto self = weak.lock();
                if (!self)
                    return;
                self->main_->post([weak, answers, why] {
                    const auto self = weak.lock();
                    if (!self || self->killSwitchPending.get() || !self->showsHelperOutOfReach())
                        return;
                    if (answers || !why)
                        return self->clearHelperLabel();
                    self->showHelperNotAnswering(KillSwitchFailure::causeOf(why), false);
                });
            });
        });
}

bool GeneralModel::showsHelperOutOfReach() const {
    const auto& label = helperStatusLabel.get();
    if (!label || !label->lasting || !label->tellsFailure)
        return false;
    for (const char* key :
         {"helpertool.not.answering", "helpertool.refuses", "helpertool.not.member"})
        if (label->text == Localization::localizedString(key))
            return true;
    return false;
}
