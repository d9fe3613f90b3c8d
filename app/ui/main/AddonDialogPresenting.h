#pragma once

#include "app/core/WindowId.h"

#include <functional>
#include <memory>
#include <string>

// Shows the add-on dialog (a web page of an add-on with accept and cancel) as a sheet on a
// window: the accept button ends it with 1, cancel with -1001. Installed by the main window's
// screens; while none is installed nothing is shown. Main thread only.
class AddonDialogPresenting {
public:
    virtual ~AddonDialogPresenting() = default;
    virtual void presentAddonDialog(WindowId window, const std::string& addonURL,
                                    std::function<void(int response)> ended) = 0;

    static std::shared_ptr<AddonDialogPresenting> shared();
    static void install(std::shared_ptr<AddonDialogPresenting> presenter);
};
