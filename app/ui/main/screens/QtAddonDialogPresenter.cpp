#include "app/ui/main/screens/QtAddonDialogPresenter.h"

#include "app/ui/main/screens/AddonDialog.h"
#include "app/ui/settings/screens/QtSheetHost.h"

void QtAddonDialogPresenter::presentAddonDialog(WindowId window, const std::string& addonURL,
                                                std::function<void(int response)> ended) {
    if (const auto host = QtSheetHost::shared())
        AddonDialog::present(host->window(window), addonURL, std::move(ended));
}
