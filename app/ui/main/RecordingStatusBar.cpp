/*
 * Plays the status area in memory, so a test can inspect items and act as the user. Each item
 * writes what it is told into a Record that it shares with the items list; the Record points back
 * to the item only while that exists, which is how removal is noticed.
 */
#include "app/ui/main/RecordingStatusBar.h"

#include <utility>

class RecordingStatusBar::Record::Item final : public StatusItem {
public:
    explicit Item(std::shared_ptr<Record> record) : record_(std::move(record)) {
        // A plain pointer, as an owning one would form a cycle and keep the item alive. The
        // destructor clears it.
        record_->item_ = this;
    }
    ~Item() override { record_->item_ = nullptr; }

    void setImage(const std::string& imageName) override { record_->image_ = imageName; }
    void popUpMenu(std::vector<MenuItem> items, std::function<void()> didClose) override {
        record_->menus_.push_back(std::move(items));
        record_->didClose_ = std::move(didClose);
    }

private:
    std::shared_ptr<Record> record_;
};

std::vector<std::string> RecordingStatusBar::Record::lastMenuTitles() const {
    std::vector<std::string> titles;
    if (!menus_.empty())
        for (const auto& entry : menus_.back())
            titles.push_back(entry.title);
    return titles;
}

void RecordingStatusBar::Record::click(StatusItem::MouseButton button) const {
    if (item_ && item_->action)
        item_->action(button);
}

void RecordingStatusBar::Record::choose(std::size_t index) {
    // Ignored when no menu is open or the index is past the end, such as 3 in a menu of three
    // entries.
    if (!didClose_ || menus_.empty() || index >= menus_.back().size())
        return;
    // Copied before closing, because the close callback may open another menu and so change
    // menus_.
    const auto action = menus_.back()[index].action;
    closeMenu();
    if (action)
        action();
}

void RecordingStatusBar::Record::closeMenu() {
    // Emptied before the call, so the menu already counts as closed inside the callback, and a
    // menu opened there keeps its own callback.
    if (auto didClose = std::exchange(didClose_, {}))
        didClose();
}

std::unique_ptr<StatusItem> RecordingStatusBar::statusItem() {
    if (!available)
        return nullptr;
    auto record = std::make_shared<Record>();
    items.push_back(record);
    return std::make_unique<Record::Item>(record);
}

std::size_t RecordingStatusBar::liveItems() const {
    std::size_t live = 0;
    for (const auto& record : items)
        live += record->removed() ? 0 : 1;
    return live;
}
