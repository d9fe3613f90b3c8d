/*
 * Shows the settings confirmations on the window that asks, and restarts the program after a
 * change of language. The restart runs from the language alert's first button through
 * relaunchApplication(), which finds the running program, to relaunch(), which starts it and then
 * quits this one. A failure on that path is logged and leaves the application running.
 */
#include "app/ui/settings/SettingsAlert.h"

#include "app/account/ApplicationInstance.h"
#include "app/account/ApplicationTerminating.h"
#include "app/connection/CollaboratorFactories.h"
#include "app/core/ZephControl.h"
#include "app/core/Workspace.h"
#include "platform/log/Log.h"

#include <system_error>

namespace fs = std::filesystem;

void SettingsAlert::showClearPreferences(PreservedPreferences preference, WindowId window) {
    nsAlert.messageText = localized("clear.preference.alert.title");
    nsAlert.informativeText = localized("clear.preference.alert.message");
    nsAlert.alertStyle = AlertStyle::Warning;
    addButtons({"clear.preference.alert.button.one", "clear.preference.alert.button.two"});
    present(
        [preference](int response) {
            if (response == AlertResponse::firstButton)
                preference.clearUserPreferences();
        },
        window);
}

void SettingsAlert::showKillSwitchCannotChange(WindowId window) {
    informational("alert.iks.cannot.change.title", "alert.iks.cannot.change.message");
    // No buttons are added and the handler is empty, as there is nothing to decide.
    present({}, window);
}

void SettingsAlert::showAutomaticProtocolDisable(WindowId window,
                                                 std::function<void(bool)> completion) {
    nsAlert.messageText = localized("automatic.disable.alert.heading");
    nsAlert.informativeText = localized("automatic.disable.alert.message");
    addButtons({"automatic.disable.alert.button.one", "automatic.disable.alert.button.two"});
    // The completion hears of a refusal too: ProtocolsModel needs the false to turn the automatic
    // choice on again.
    present(
        [completion](int response) {
            if (completion)
                completion(response == AlertResponse::firstButton);
        },
        window);
}

void SettingsAlert::showChangeLanguage(WindowId window) {
    // The tunnel lives in this program: relaunching ends a live connection, which the message
    // says, so the user can restart later.
    const auto zeph = makeFacade();
    // Without a facade there is no connection to lose, so it counts as disconnected and the plain
    // message shows.
    const auto status = zeph ? zeph->getCurrentVPNStatus() : zephsdk::ZephVPNState::disconnected;
    const bool live = status == zephsdk::ZephVPNState::connected ||
                      status == zephsdk::ZephVPNState::connecting;
    informational("setting.change.language.alert.title",
                  live ? "setting.change.language.alert.message.connected"
                       : "setting.change.language.alert.message");
    addButtons(
        {"setting.change.language.alert.button.one", "setting.change.language.alert.button.two"});
    // The handler captures nothing and relaunches through a fresh SettingsAlert, so it does not
    // depend on this one still existing.
    present(
        [](int response) {
            if (response == AlertResponse::firstButton)
                SettingsAlert().relaunchApplication(1.0);
        },
        window);
}

void SettingsAlert::relaunchApplication(double) {
    std::error_code error;
    // On Linux this link names the executable of the current process, so the restart does not
    // depend on the working directory or the search path.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        platform::printLine("Relaunch: the running program is unknown (" + error.message() +
                            "); staying open");
        return;
    }
    relaunch(program);
}

// The order matters: the force-quit flag is set first, the new instance is started next, and
// terminate() comes last, once there is something to take over. If the start fails, the flag is
// taken back so that a later ordinary quit is not forced.
void SettingsAlert::relaunch(const fs::path& program) {
    const auto application = ApplicationTerminating::shared();
    application->setForceQuit(true);
    if (!Workspace::shared()->launchApplication(program, {ApplicationInstance::relaunchArgument})) {
        application->setForceQuit(false);
        platform::printLine("Relaunch: " + program.string() +
                            " could not be started; staying open");
        return;
    }
    application->terminate();
}
