/*
 * Closes the settings window if one is open, and asks the logout question as a sheet or answers it
 * at once when it can't be shown.
 */
#include "app/ui/settings/screens/QtAppServicePresenter.h"

#include "app/core/AlertPresenter.h"
#include "app/core/SheetHost.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"

void QtAppServicePresenter::closePreferencesWindows() {
    if (PreferencesWindowController* window = PreferencesWindowController::current())
        window->close();
}

void QtAppServicePresenter::askLogout(const LogoutQuestion& question,
                                      std::function<void(int)> answer) {
    AlertContent alert;
    alert.messageText = question.title;
    alert.informativeText = question.message;
    // Added first, so firstButton, the answer given below without a sheet, stands for the primary
    // button.
    alert.addButtonWithTitle(question.primaryButton);
    alert.addButtonWithTitle(question.secondaryButton);
    const auto presenter = AlertPresenter::shared();
    const auto host = SheetHost::shared();
    const auto window = host ? host->firstWindow() : std::nullopt;
    // Here answer runs before askLogout returns.
    if (!presenter || !window) {
        answer(AlertResponse::firstButton);
        return;
    }
    presenter->beginSheet(alert, *window, std::move(answer));
}
