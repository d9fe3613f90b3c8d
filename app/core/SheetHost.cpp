#include "app/core/SheetHost.h"

#include "platform/installed/Installed.h"

namespace {
platform::Installed<SheetHost> installedHost;
} // namespace

std::optional<WindowId> SheetHost::firstWindow() const {
    const auto all = windows();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::shared_ptr<SheetHost> SheetHost::shared() {
    return installedHost.get();
}

void SheetHost::install(std::shared_ptr<SheetHost> host) {
    installedHost.install(std::move(host));
}
