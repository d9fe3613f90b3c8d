/*
 * Opens the dialog on the widget the shared sheet host gives for the window id; without a host
 * nothing opens and `ended` is not called.
 */
#include "app/ui/main/screens/QtAddonDialogPresenter.h"

#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/screens/AddonDialog.h"

void QtAddonDialogPresenter::presentAddonDialog(WindowId window, const std::string& addonURL,
                                                std::function<void(int response)> ended) {
    if (const auto host = QtSheetHost::shared())
        AddonDialog::present(host->window(window), addonURL, std::move(ended));
}
