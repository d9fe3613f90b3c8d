#pragma once

#include "app/core/AlertContent.h"
#include "app/core/AlertPresenter.h"
#include "app/core/ErrorPresentation.h"
#include "app/core/WindowId.h"
#include "platform/error/Error.h"

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

// One alert of the application, shown as a sheet through the installed AlertPresenter on one of
// the SheetHost's windows (see below). This is the frame and the
// generic alerts; the families of alerts derive from it (AccountAlert, ConnectionAlert,
// PromptAlert, SettingsAlert in app/ui/settings). Make a new alert for every presentation; it may
// go away once shown (a handler captures what it needs). Main thread only: a completion that
// arrives on another thread (the engine's, the helper client's) is moved to the main executor
// before it shows an alert.
//
// The frame every builder follows:
// - titles, messages and button titles are string-table keys, looked up when built, except texts
//   a caller passes (used unchanged); the short button words too ("ok", "Cancel"), so that they
//   read in the user's language;
// - the style is what the builder sets, else Warning;
// - buttons answer 1000, 1001, 1002 in the order added; an alert without buttons shows one
//   default button whose answer is not acted on;
// - every alert closes on Escape, answering its way out (AlertContent::escapeResponse: the only
//   button, the second of several, or no button's answer where its builder says each acts);
// - a builder that records an analytics event records it before it presents;
// - a handler gets the answer; answers it does not list do nothing. Pages open through the
//   Workspace (fixed links after appendLinkParameters, member-area pages through
//   User::memberAreaURL with the stored account's user name and uuid at the time of the press).
// "Connected properties" are the stored analytics properties of the last connect
// (AppPreferences::analyticsConnectedProperties) with the builder's own over them.
// An alert opens over the window that asked for it (SheetHost::alertWindow: the window whose
// control or alert the user used, else the first window) unless its builder is given one. With no
// window to show it on, the alert is not shown (a printed line says so).
class Alert {
public:
    Alert() = default;
    virtual ~Alert() = default;

    // The alert being built.
    AlertContent nsAlert;

    // Generic alerts.
    // Critical style, the caller's title and message, the default button, no handler.
    virtual void showCritical(const std::string& title, const std::string& message);
    // Informational, the caller's title and message, "OK", no handler.
    virtual void showMessage(const std::string& title, const std::string& message);
    // Informational, the caller's title and no message, the view below it, "OK", no handler.
    virtual void showMessage(const std::string& title,
                             std::shared_ptr<AlertAccessory> accessoryView);
    // "Warning" / "character.limit.exceeded.messsage", informational, "OK".
    virtual void showCharacterLimitExceeded();
    // "data.store.version.upgraded.alert.title" / "...message", informational, default button.
    virtual void showDataStoreUpgraded();
    // "settings.another.user.title" / "settings.another.user.message %@" with the refused file or
    // folder, then "settings.another.user.no.keys %@" with the keys file when it cannot be read
    // either, then "settings.another.user.give.back %@" with the command that gives it back, each
    // a paragraph of its own; a Warning, "ok".
    virtual void showSettingsOfAnotherUser(const std::filesystem::path& refused,
                                           const std::string& command,
                                           const std::optional<std::filesystem::path>& lostKeys);
    // "settings.another.user.title" / "settings.another.user.variable.message %@ %@ %@" with the
    // variable, the folder of another user's it names and the folder the settings are kept in
    // instead, then the keys file's paragraph as above; a Warning, "ok".
    virtual void
    showSettingsFolderOfAnotherUser(const std::string& variable, const std::filesystem::path& named,
                                    const std::filesystem::path& used,
                                    const std::optional<std::filesystem::path>& lostKeys);
    // The error's texts and options (a Warning); on the first button, when the error's recovery
    // attempter is a list of texts whose first one is a valid web address, that address is
    // opened as it is.
    virtual void showError(const ErrorPresentation& error);
    void showError(const platform::Error& error) { showError(ErrorPresentation::of(error)); }

    // Ends the sheet attached to the first window when it is an alert (a panel); it answers
    // -1000. Nothing otherwise.
    static void dismissAttachedSheet();

protected:
    // The localised text of a string-table key.
    static std::string localized(const char* key);
    // Shows nsAlert as a sheet on `window` (SheetHost::alertWindow when none is given); `handler`
    // gets the answer, with that window asking. False when there was no window to show it on.
    bool present(AlertPresenter::Completion handler = {}, std::optional<WindowId> window = {});
    // Title and message (none when null) from their keys, the informational style.
    void informational(const char* title, const char* message);
    // Buttons titled by the texts of their keys, in order.
    void addButtons(std::initializer_list<const char*> keys);
};
