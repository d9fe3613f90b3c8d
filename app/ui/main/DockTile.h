#pragma once

#include <memory>
#include <optional>
#include <string>

// The application's entry in the desktop's launcher (the dock): a short badge text on its icon.
// The installed tile is the desktop's; until one is installed (and in tests) a tile that only
// keeps the label serves. Main queue only.
class DockTile {
public:
    virtual ~DockTile() = default;

    // Shows `label` on the launcher entry; nothing removes the badge.
    virtual void setBadgeLabel(const std::optional<std::string>& label) { badgeLabel_ = label; }
    const std::optional<std::string>& badgeLabel() const { return badgeLabel_; }

    static std::shared_ptr<DockTile> shared();
    // nullptr goes back to a tile that only keeps the label (made at the next use).
    static void install(std::shared_ptr<DockTile> tile);

private:
    std::optional<std::string> badgeLabel_;
};
