#pragma once

#include "app/ui/main/DockTile.h"

#include <QDBusConnection>

#include <string>

// The dock tile of desktops whose launcher shows counts on application entries: each badge
// change is announced with the "com.canonical.Unity.LauncherEntry" "Update" signal for the
// application's desktop entry, with "count" and "count-visible" (a label that is not a whole
// number shows no count). Desktops without such a launcher ignore the signal.
class LauncherEntryDockTile final : public DockTile {
public:
    static constexpr const char* interface = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* path = "/com/velmora/LauncherEntry";

    // `desktopEntry` is the desktop file's name without ".desktop".
    LauncherEntryDockTile(QDBusConnection connection, std::string desktopEntry);

    void setBadgeLabel(const std::optional<std::string>& label) override;

    // "application://<desktop entry>.desktop"
    std::string applicationURI() const;

private:
    QDBusConnection connection_;
    std::string desktopEntry_;
};
