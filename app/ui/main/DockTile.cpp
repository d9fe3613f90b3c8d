/*
 * Holds the shared dock tile; the first use without an installed one creates a plain DockTile,
 * which just remembers its label.
 */
#include "app/ui/main/DockTile.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<DockTile> installedTile;
} // namespace

std::shared_ptr<DockTile> DockTile::shared() {
    return installedTile.getOrInstall([] { return std::make_shared<DockTile>(); });
}

void DockTile::install(std::shared_ptr<DockTile> tile) {
    installedTile.install(std::move(tile));
}
