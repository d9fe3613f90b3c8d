#pragma once

#include <functional>
#include <string>
#include <vector>

// One square item in the desktop's status area (the tray): an image, a click action and a menu
// that opens under it on request. Made by the StatusBar; it leaves the status area when
// destroyed. Main queue only.
class StatusItem {
public:
    enum class MouseButton { Left, Right };

    // One entry of a menu: its title, its key (shown with the usual modifier; empty for none)
    // and what choosing it does.
    struct MenuItem {
        std::string title;
        std::string keyEquivalent;
        std::function<void()> action;
    };

    virtual ~StatusItem() = default;

    // The bundle image of that name.
    virtual void setImage(const std::string& imageName) = 0;
    // Opens the menu under the item; `didClose` runs once when it closes, chosen or not (before
    // the chosen entry's action).
    virtual void popUpMenu(std::vector<MenuItem> items, std::function<void()> didClose) = 0;

    // Called when a mouse button is released on the item.
    std::function<void(MouseButton)> action;
};
