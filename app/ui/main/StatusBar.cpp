/*
 * Holds the one status bar of the process: system() puts a NoStatusBar in place when none is
 * installed, so callers get an object and test its statusItem() for null.
 */
#include "app/ui/main/StatusBar.h"

#include "platform/installed/Installed.h"

namespace {

class NoStatusBar final : public StatusBar {
public:
    bool isAvailable() const override { return false; }
    std::unique_ptr<StatusItem> statusItem() override { return nullptr; }
};

platform::Installed<StatusBar> installedStatusBar;

} // namespace

std::shared_ptr<StatusBar> StatusBar::system() {
    return installedStatusBar.getOrInstall([] { return std::make_shared<NoStatusBar>(); });
}

void StatusBar::install(std::shared_ptr<StatusBar> statusBar) {
    installedStatusBar.install(std::move(statusBar));
}
