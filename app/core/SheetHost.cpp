/*
 * Chooses the window an alert goes to and holds the installed host. While an AskingWindow object
 * lives, its window is preferred over the first one.
 */
#include "app/core/SheetHost.h"

#include "platform/installed/Installed.h"

#include <algorithm>
#include <utility>

namespace {
platform::Installed<SheetHost> installedHost;
std::optional<WindowId> asking; // main thread only
} // namespace

std::optional<WindowId> SheetHost::firstWindow() const {
    const auto all = windows();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::optional<WindowId> SheetHost::alertWindow() const {
    const auto all = windows();
    // The asking window may have closed meanwhile, so it counts only while the host still lists
    // it.
    if (asking && std::find(all.begin(), all.end(), *asking) != all.end())
        return asking;
    return firstWindow();
}

std::optional<WindowId> SheetHost::askingWindow() {
    return asking;
}

// Keeps the outer value, so nested scopes restore correctly when destroyed in reverse order.
SheetHost::AskingWindow::AskingWindow(WindowId window) : previous_(std::exchange(asking, window)) {}

SheetHost::AskingWindow::~AskingWindow() {
    asking = previous_;
}

std::shared_ptr<SheetHost> SheetHost::shared() {
    return installedHost.get();
}

void SheetHost::install(std::shared_ptr<SheetHost> host) {
    installedHost.install(std::move(host));
}
