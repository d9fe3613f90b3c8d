#pragma once

#include "app/core/ZephControl.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class AlertAccessory;

// The application menu's actions: the update check, the support and FAQ pages and the logout.
class StatusMenuOptionsHandler {
public:
    // Makes the update-check alert's accessory view showing `message` (the screens' UpdateView).
    using UpdateViewLoader = std::function<std::shared_ptr<AlertAccessory>(const std::string&)>;

    void setUpdateViewLoader(UpdateViewLoader loader) { updateViewLoader_ = std::move(loader); }

    // The informational update-check alert with the update view (when a loader is set) and a
    // visible version check: its outcome reaches the start-up screen through the start-up
    // model, which ends the alert.
    void checkForUpdate();
    // The live-chat and FAQ pages in the browser, with the link parameters.
    void contactSupport();
    void showFaq();
    void logout();
    void logout(const std::shared_ptr<ZephControl>& zeph);

    // Opens `address` with the link parameters appended; nothing when it cannot be made.
    static void openLink(std::string_view address);

private:
    UpdateViewLoader updateViewLoader_;
    std::shared_ptr<AlertAccessory> updateView_;
};
