#pragma once

#include "app/ui/main/StatusItem.h"

#include <memory>

// The desktop's status area (the tray), where the application keeps its status item. The
// program installs the desktop's; until then (and in tests) one without a status area serves.
class StatusBar {
public:
    virtual ~StatusBar() = default;

    // Whether the desktop shows status items. Without one, the main window must stay reachable.
    virtual bool isAvailable() const = 0;
    // A new item in the status area; nothing when the desktop has none.
    virtual std::unique_ptr<StatusItem> statusItem() = 0;

    static std::shared_ptr<StatusBar> system();
    // nullptr goes back to no status area.
    static void install(std::shared_ptr<StatusBar> statusBar);
};
