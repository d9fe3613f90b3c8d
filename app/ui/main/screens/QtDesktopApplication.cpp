#include "app/ui/main/screens/QtDesktopApplication.h"

#include "app/core/screens/QtSheetHost.h"
#include "app/ui/main/StatusBar.h"

#include <QApplication>
#include <QGuiApplication>

QWidget* QtDesktopApplication::firstWindow() {
    const auto host = QtSheetHost::shared();
    if (!host)
        return nullptr;
    for (const WindowId id : host->windows())
        if (QWidget* window = host->window(id))
            return window;
    return nullptr;
}

void QtDesktopApplication::hide() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || !widget->isVisible() || widget->windowType() == Qt::Popup)
            continue;
        // A window the desktop does not manage is not one of the program's: in a classic
        // (XEmbed) tray the status item's icon is such a window, and hiding it would leave the
        // program with nothing to bring it back.
        if (widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
            continue;
        hidden_.emplace_back(widget);
        widget->hide();
    }
}

void QtDesktopApplication::setActivationPolicy(ActivationPolicy policy) {
    QWidget* window = firstWindow();
    if (!window)
        return;
    const bool accessory =
        policy == ActivationPolicy::Accessory && StatusBar::system()->isAvailable();
    if (window->windowFlags().testFlag(Qt::Tool) == accessory)
        return;
    const bool visible = window->isVisible();
    window->setWindowFlag(Qt::Tool, accessory); // hides the window
    if (visible)
        window->show();
}

bool QtDesktopApplication::firstWindowIsMiniaturized() const {
    const QWidget* window = firstWindow();
    return window && window->isMinimized();
}

bool QtDesktopApplication::firstWindowIsVisible() const {
    const QWidget* window = firstWindow();
    return window && window->isVisible() && !window->isMinimized();
}

void QtDesktopApplication::deminiaturizeFirstWindow() {
    if (QWidget* window = firstWindow())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
}

void QtDesktopApplication::activate() {
    auto hidden = std::move(hidden_);
    hidden_.clear();
    for (const auto& window : hidden)
        if (window)
            window->show();
    QWidget* window = firstWindow();
    if (!window)
        return;
    if (!window->isVisible())
        window->show();
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return; // nothing to raise without a display
    window->raise();
    window->activateWindow();
}

void QtDesktopApplication::terminate() {
    if (terminationHandler_)
        terminationHandler_();
    else
        QApplication::exit(0); // the main window refuses to close; quit() would stop at it
}

void QtDesktopApplication::setTerminationHandler(std::function<void()> handler) {
    terminationHandler_ = std::move(handler);
}
