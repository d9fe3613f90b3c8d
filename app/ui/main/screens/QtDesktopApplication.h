#pragma once

#include "app/ui/main/DesktopApplication.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// The running Qt application. Hiding hides its visible windows (not the tray's icon) and activating shows them again
// (or the first window when none was hidden) and brings the first window to the front. The
// accessory policy keeps the first window out of the task bar (a tool window) and applies only
// while the desktop has a status area; the regular one gives it its entry back. Quitting goes
// through the termination handler: the application's quit decision, else a plain exit
// of the event loop (Qt's quit() asks every window to close, and the main window refuses).
class QtDesktopApplication final : public DesktopApplication {
public:
    void hide() override;
    void setActivationPolicy(ActivationPolicy policy) override;
    bool firstWindowIsMiniaturized() const override;
    bool firstWindowIsVisible() const override;
    void deminiaturizeFirstWindow() override;
    void activate() override;
    void terminate() override;

    // Replaces the plain quit, for the application's own decision (asking first while a VPN
    // connection is live).
    void setTerminationHandler(std::function<void()> handler);

    // The first of the application's windows (the sheet host's), if any.
    static QWidget* firstWindow();

private:
    std::vector<QPointer<QWidget>> hidden_;
    std::function<void()> terminationHandler_;
};
