/*
 * Builds the settings window, fills its two tab slots and keeps at most one window for
 * showPreferences to reuse. A new window is placed over the main one before it is first shown;
 * closing it deletes it, which also clears the shared pointer. While it is visible, move and
 * resize events are used to notice a changed frame and fit the window to the screen again.
 */
#include "app/ui/settings/screens/PreferencesWindowController.h"

#include "app/core/AppearanceProvider.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/WindowFrame.h"
#include "app/ui/main/WindowPlacement.h"
#include "app/ui/settings/screens/GeneralViewController.h"
#include "app/ui/settings/screens/PreferencesViewController.h"
#include "app/ui/settings/screens/ProtocolsViewController.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Turns null when the closed window is destroyed, so the next showPreferences makes a new one
// instead of using a dangling pointer.
QPointer<PreferencesWindowController> openWindow;
}

PreferencesWindowController::PreferencesWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window), tabs_(new PreferencesViewController(this)) {
    setObjectName(QStringLiteral("preferencesWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tabs_);
    // Both screens go in before the window is shown, so the first selection measures them and not
    // the placeholders.
    tabs_->setScreen(PreferencesViewController::General, new GeneralViewController);
    tabs_->setScreen(PreferencesViewController::Protocol, new ProtocolsViewController);
    applySurface();
    QtAppearanceProvider::onChange(this, [this] { applySurface(); });
    if (auto host = QtSheetHost::shared())
        host->addWindow(this);
    // selectTab sets the title only once the tabs are visible, so the window needs one of its own
    // until then.
    setWindowTitle(tabs_->label(tabs_->selectedTab()));
    // Ctrl+W (and Escape, see keyPressEvent) close the window, as in a desktop's own settings
    // windows.
    auto* close = new QAction(this);
    close->setObjectName(QStringLiteral("closeSettingsAction"));
    // The desktop's Close keys; most have Ctrl+W among them already, and one key twice would
    // be an ambiguous shortcut that does nothing.
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Close);
    if (const QKeySequence ctrlW(Qt::CTRL | Qt::Key_W); !keys.contains(ctrlW))
        keys.append(ctrlW);
    close->setShortcuts(keys);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
}

void PreferencesWindowController::keyPressEvent(QKeyEvent* event) {
    // Reaches the window when no control of it wanted the key.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PreferencesWindowController::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible()) {
        if (const QMargins frame = windowframe::margins(*this); frame != fittedMargins_) {
            // Stored before setGeometry, which can send further move and resize events into this
            // method; with the margins already equal, they end here. The member starts at zero, so
            // the first real frame triggers a fit, while dragging with an unchanged frame does
            // not.
            fittedMargins_ = frame;
            setGeometry(PreferencesViewController::fittedToScreen(*this, geometry()));
        }
    }
    return handled;
}

void PreferencesWindowController::placeOverMainWindow() {
    const auto host = QtSheetHost::shared();
    QWidget* main =
        host && !host->windows().empty() ? host->window(host->windows().front()) : nullptr;
    // The constructor has already added this window to the host, so the front window may be this
    // one. Without a visible main window the position is left as it is.
    if (!main || main == this || !main->isVisible())
        return;
    const QScreen* shown = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    // Centred on the main window's inside, fitted to the screen with the frame.
    adjustSize();
    // The window is not shown yet, so adjustSize has to give it its proper size before size() can
    // be centred.
    setGeometry(PreferencesViewController::fittedToScreen(
        *this, windowplacement::centredOn(main->geometry(), size(), shown->availableGeometry())));
}

PreferencesWindowController::~PreferencesWindowController() = default;

void PreferencesWindowController::applySurface() {
    // The palette stores a finished colour, not the theme's name for it, so this runs again at
    // each appearance change.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    setPalette(palette);
    setAutoFillBackground(true);
}

PreferencesWindowController* PreferencesWindowController::showPreferences() {
    if (!openWindow) {
        openWindow = new PreferencesWindowController;
        // Only a new window is placed; one that is already open stays where the user moved it.
        openWindow->placeOverMainWindow();
    }
    openWindow->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) {
        openWindow->raise();
        openWindow->activateWindow();
    }
    return openWindow;
}

PreferencesWindowController* PreferencesWindowController::current() {
    return openWindow;
}
