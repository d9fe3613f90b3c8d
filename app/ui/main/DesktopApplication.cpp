/*
 * Keeps one shared desktop application that the program can replace. Asking for it while none is
 * installed installs an object whose actions do nothing and whose window queries answer false, so
 * callers run the same path without a desktop.
 */
#include "app/ui/main/DesktopApplication.h"

#include "platform/installed/Installed.h"

namespace {

class NoDesktopApplication final : public DesktopApplication {
public:
    void hide() override {}
    void setActivationPolicy(ActivationPolicy) override {}
    bool firstWindowIsMiniaturized() const override { return false; }
    bool firstWindowIsVisible() const override { return false; }
    void deminiaturizeFirstWindow() override {}
    void activate() override {}
    void terminate() override {}
};

platform::Installed<DesktopApplication> installedApplication;

} // namespace

std::shared_ptr<DesktopApplication> DesktopApplication::shared() {
    return installedApplication.getOrInstall(
        [] { return std::make_shared<NoDesktopApplication>(); });
}

void DesktopApplication::install(std::shared_ptr<DesktopApplication> application) {
    installedApplication.install(std::move(application));
}
