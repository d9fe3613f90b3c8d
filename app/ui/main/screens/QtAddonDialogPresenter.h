#pragma once

#include "app/ui/main/AddonDialogPresenting.h"

// Presents the add-on dialog as a sheet on one of the application's windows.
class QtAddonDialogPresenter : public AddonDialogPresenting {
public:
    void presentAddonDialog(WindowId window, const std::string& addonURL,
                            std::function<void(int response)> ended) override;
};
