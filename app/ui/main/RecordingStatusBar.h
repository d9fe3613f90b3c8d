#pragma once

#include "app/ui/main/StatusBar.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A status area for tests. Each item it makes is seen through its Record, which outlives the
// item: what the item shows, the menus it opened, and clicks and choices to play on it.
class RecordingStatusBar final : public StatusBar {
public:
    class Record {
    public:
        bool removed() const { return item_ == nullptr; }
        const std::string& image() const { return image_; }
        // Every menu opened, in order; the open one while it is open.
        const std::vector<std::vector<StatusItem::MenuItem>>& menus() const { return menus_; }
        bool menuOpen() const { return static_cast<bool>(didClose_); }
        std::vector<std::string> lastMenuTitles() const;

        // Releases a mouse button on the item.
        void click(StatusItem::MouseButton button) const;
        // Chooses an entry of the open menu: the menu closes, then the entry's action runs.
        void choose(std::size_t index);
        // Closes the open menu without a choice.
        void closeMenu();

    private:
        friend class RecordingStatusBar;
        class Item;
        Item* item_ = nullptr;
        std::string image_;
        std::vector<std::vector<StatusItem::MenuItem>> menus_;
        std::function<void()> didClose_;
    };

    bool isAvailable() const override { return available; }
    std::unique_ptr<StatusItem> statusItem() override;

    // The items made so far, oldest first.
    std::vector<std::shared_ptr<Record>> items;
    // The last item made, if any.
    std::shared_ptr<Record> last() const { return items.empty() ? nullptr : items.back(); }
    // Items made and not yet removed.
    std::size_t liveItems() const;

    bool available = true;
};
