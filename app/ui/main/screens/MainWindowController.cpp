#include "app/ui/main/screens/MainWindowController.h"

#include "app/core/Localization.h"
#include "app/core/SheetHost.h"
#include "app/core/screens/PageScrollArea.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/QtSheetHost.h"
#include "app/core/screens/ThemeColors.h"
#include "app/core/screens/WindowFrame.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/WindowPlacement.h"
#include "app/ui/main/screens/ScrolledContent.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <sstream>
#include <utility>

namespace {

std::string frameKey() {
    return std::string("NSWindow Frame ") + MainWindowController::frameAutosaveName;
}

} // namespace

MainWindowController::MainWindowController(QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(new QAction(QString::fromStdString(Localization::localizedString("menu.settings")),
                            this)),
      quit_(new QAction(QString::fromStdString(Localization::localizedString("menu.quit")), this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QString::fromStdString(platform::Bundle::main()->applicationName()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The content scrolls only where the screen is too small for it.
    // Transparent, so the window paints its surface (and says when it first painted).
    scroller_ = new PageScrollArea(QStringLiteral("contentScrollArea"), this);
    layout->addWidget(scroller_);
    applySurface();
    QtAppearanceProvider::onChange(this, [this] { applySurface(); });
    restoreFrame();
    settings_->setObjectName(QStringLiteral("settingsAction"));
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings_->setShortcutContext(Qt::ApplicationShortcut);
    connect(settings_, &QAction::triggered, this,
            [] { PreferencesWindowController::showPreferences(); });
    addAction(settings_);
    quit_->setObjectName(QStringLiteral("quitAction"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setShortcutContext(Qt::ApplicationShortcut);
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, this, [] {
        // Ctrl+Q works in every window: the question opens over the one it was pressed in.
        std::optional<SheetHost::AskingWindow> asking;
        if (const QWidget* active = QApplication::activeWindow())
            asking.emplace(QtSheetHost::idOf(active));
        DesktopApplication::shared()->terminate();
    });
    addAction(quit_);
}

MainWindowController::~MainWindowController() {
    saveFrame();
}

void MainWindowController::applySurface() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    setPalette(palette);
    setAutoFillBackground(true);
}

void MainWindowController::setContentViewController(QWidget* content) {
    if (QWidget* old = scroller_->takeWidget())
        old->deleteLater();
    content_ = content;
    if (!content)
        return;
    // Content that can shrink to the window is laid out to it (a text that wraps inside calls
    // for no scroll bars); only content that cannot fit even at its smallest scrolls.
    auto* holder = new ScrolledContent(content, &ScrolledContent::smallestSize);
    holder->setObjectName(QStringLiteral("contentHolder"));
    scroller_->setWidget(holder);
    content->show();
}

void MainWindowController::applyContentSize(QSize wanted) {
    wantedContentSize_ = wanted;
    fitToScreen();
}

void MainWindowController::fitToScreen() {
    if (!wantedContentSize_.isValid())
        return;
    fittedMargins_ = windowframe::margins(*this);
    const QRect area = windowframe::availableArea(*this);
    QSize fitted = windowplacement::fittedContentSize(wantedContentSize_, fittedMargins_, area);
    // Content that scrolls up and down keeps its width beside the scroll bar, where there is room.
    if (content_ && content_->minimumSizeHint().height() > fitted.height())
        fitted = windowplacement::fittedContentSize(
            wantedContentSize_ + QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 0),
            fittedMargins_, area);
    setFixedSize(fitted);
    if (isVisible())
        keepOnScreen();
}

void MainWindowController::keepOnScreen() {
    const QRect kept =
        windowplacement::keptOnScreen(frameGeometry(), windowframe::availableArea(*this));
    if (kept.topLeft() != frameGeometry().topLeft())
        windowframe::moveFrame(*this, kept.topLeft());
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Hidden, the window comes back only through our status item, which the main screen makes
    // for a signed-in user on a desktop with a status area (not the sign-in or the forced-update
    // screen); without it, closing the last window quits.
    if (StatusBar::system()->isAvailable() && StatusMenu::anyInStatusArea())
        DesktopApplication::shared()->hide();
    else
        DesktopApplication::shared()->terminate();
}

void MainWindowController::restoreFrame() {
    const auto stored = platform::UserDefaults::standard().stringForKey(frameKey());
    if (!stored)
        return;
    std::istringstream in(*stored);
    int x = 0;
    int y = 0;
    if (!(in >> x >> y))
        return;
    if (!QGuiApplication::screenAt(QPoint(x, y)))
        return;
    framePlace_ = QPoint(x, y);
}

void MainWindowController::saveFrame() const {
    if (!framePlace_)
        return;
    platform::UserDefaults::standard().set(frameKey(), std::to_string(framePlace_->x()) + " " +
                                                           std::to_string(framePlace_->y()));
}

void MainWindowController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous())
        return; // back from the desktop (un-minimised), where it was
    // Shown by the application (first, or again after hiding): its frame where it was, or
    // centred, wholly on the available area. The desktop frames it only after this, so the
    // frame is placed, not the window's inside (which would put it a title bar lower or higher).
    fitToScreen();
    const QRect area = windowframe::availableArea(*this);
    QRect frame(QPoint(), size().grownBy(windowframe::margins(*this)));
    if (framePlace_)
        frame.moveTopLeft(*framePlace_);
    else
        frame.moveCenter(area.center());
    windowframe::moveFrame(*this, windowplacement::keptOnScreen(frame, area).topLeft());
    placed_ = true;
}

void MainWindowController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameMayHaveChanged();
}

void MainWindowController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameMayHaveChanged();
}

void MainWindowController::frameMayHaveChanged() {
    if (!placed_)
        return;
    framePlace_ = frameGeometry().topLeft();
    // The desktop has framed the window (or changed its frame): it fits again, frame included.
    if (windowframe::margins(*this) != fittedMargins_)
        fitToScreen();
}

bool MainWindowController::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The window's repaint (of whichever of its widgets needed it) has been drawn.
    if (event->type() == QEvent::UpdateRequest && isVisible() && !std::exchange(painted_, true))
        emit firstShown();
    return handled;
}

void MainWindowController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        placed_ = false; // placed again when shown again
    saveFrame();
}
