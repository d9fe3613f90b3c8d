#pragma once

#include "app/core/Alert.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/WindowId.h"

#include <filesystem>
#include <functional>

// The settings screens' confirmations, each on the settings window that asks, and the relaunch
// after a change of language.
class SettingsAlert : public Alert {
public:
    // Resets the account's settings on the first button.
    virtual void showClearPreferences(PreservedPreferences preference, WindowId window);
    // The kill switch can't change while connected; the default button.
    virtual void showKillSwitchCannotChange(WindowId window);
    // Turning automatic protocol off: the completion gets true for the first button, false for
    // any other answer.
    virtual void showAutomaticProtocolDisable(WindowId window,
                                              std::function<void(bool)> completion);
    // The language changes at the next start: the first button relaunches now. While a VPN
    // connection is up or being set up, the message says that relaunching ends it.
    virtual void showChangeLanguage(WindowId window);

    // Quits and starts the application again, without asking about a live VPN connection: sets
    // the application's force-quit flag, starts the running program again with
    // ApplicationInstance::relaunchArgument (directly, never through a shell; the new instance
    // waits until this one has released its name, in place of `delay`), then asks the
    // application to quit. When the program can't be started, nothing quits.
    virtual void relaunchApplication(double delay);
    // The same with the program to start.
    static void relaunch(const std::filesystem::path& program);
};
