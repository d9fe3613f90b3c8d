#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/core/AppPreferences.h"
#include "app/ui/main/MainQueueObservers.h"
#include "app/ui/main/StatusItem.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class StatusMenuModel;
class ZephControl;

// The application's item in the desktop's status area: its image follows the connection state,
// and a left click opens a menu built for the moment (connect or disconnect, open, quit). It
// also keeps the popover's model prepared; nothing shows the popover. The root controller of
// the main window owns one while the user is signed in. Main queue only.
class StatusMenu {
public:
    static constexpr const char* connectedImage = "StatusMenuConnected";
    static constexpr const char* connectingImage = "StatusMenuConnecting";
    static constexpr const char* disconnectedImage = "StatusMenuDisconnected";
    // A dial failure with this error code leaves the image as it is.
    static constexpr std::int64_t unchangedImageErrorCode = 5043;

    // Takes a new item from the desktop's status area (none when it has no status area).
    // `zeph` may be missing (no VPN engine yet): the connect entry then does nothing.
    StatusMenu(AppPreferences appPreferences, std::shared_ptr<ZephControl> zeph);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    // Whether a status menu has its item in the status area now: what can bring a hidden
    // window back.
    static bool anyInStatusArea();

    // The item's action: a left button opens a fresh menu; a right button does nothing.
    void statusMenuClicked(StatusItem::MouseButton button);
    // The menu's entries for the engine's status now.
    std::vector<StatusItem::MenuItem> menuItems();

    // Connecting: cancel; connected: disconnect; otherwise connect to the recommended location,
    // or a smart connect without one. No completion, no alert.
    void toggleConnect();
    // Gives the application its task-bar entry back when hidden from it, restores a
    // miniaturised first window and brings the application to the front.
    void makeAppVisible();
    // makeAppVisible, then asks the application to quit.
    void quitApp();
    void menuDidClose();
    // The image for the state (a dial failure with error code 5043 keeps the current one).
    void zephStateDidChange(ZephConnectionState state, std::optional<std::int64_t> errorCode);
    // The image that state shows; nullptr when it keeps the current image.
    static const char* imageName(ZephConnectionState state,
                                 std::optional<std::int64_t> errorCode);

    std::shared_ptr<ZephControl> zeph;
    AppPreferences appPreferences;
    std::unique_ptr<StatusItem> statusItem;
    std::shared_ptr<StatusMenuModel> menuPopover;
    // The open menu's entries; nothing while no menu is open.
    std::optional<std::vector<StatusItem::MenuItem>> menu;

private:
    bool holdsItem_ = false; // counted in anyInStatusArea()
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    MainQueueObservers observers_;
};
