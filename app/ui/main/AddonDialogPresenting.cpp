/*
 * Keeps the presenter in one file-local slot that install() sets, null included, and shared()
 * reads for its callers.
 */
#include "app/ui/main/AddonDialogPresenting.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<AddonDialogPresenting> installed;
}

std::shared_ptr<AddonDialogPresenting> AddonDialogPresenting::shared() {
    return installed.get();
}

void AddonDialogPresenting::install(std::shared_ptr<AddonDialogPresenting> presenter) {
    installed.install(std::move(presenter));
}
