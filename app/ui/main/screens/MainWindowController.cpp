#include "app/ui/main/screens/MainWindowController.h"

#include "app/core/Localization.h"
#include "app/core/screens/QtAppearanceProvider.h"
#include "app/core/screens/ThemeColors.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/StatusMenu.h"
#include "app/ui/main/WindowPlacement.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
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
    scroller_ = new QScrollArea(this);
    scroller_->setObjectName(QStringLiteral("contentScrollArea"));
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setWidgetResizable(true);
    scroller_->setFocusPolicy(Qt::NoFocus);
    // Transparent, so the window paints its surface (and says when it first painted).
    scroller_->setAutoFillBackground(false);
    scroller_->viewport()->setAutoFillBackground(false);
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
    connect(quit_, &QAction::triggered, this, [] { DesktopApplication::shared()->terminate(); });
    addAction(quit_);
}

MainWindowController::~MainWindowController() {
    if (placed_)
        saveFrame();
}

void MainWindowController::applySurface() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeColors::color(themeColorName::Surface));
    setPalette(palette);
    setAutoFillBackground(true);
}

namespace {

// Holds the content at the scroll area's size, laid out for the wanted content size. Without a
// layout of its own it gives the scroll area nothing but its minimum size, so a text that wraps
// inside the content calls for no scroll bars; only content that cannot fit even at its
// smallest scrolls, and only up and down.
class ContentHolder final : public QWidget {
public:
    explicit ContentHolder(QWidget* content) : content_(content) { content->setParent(this); }

    void setWanted(QSize wanted) {
        wanted_ = wanted;
        fit();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) // the content's smallest size may differ
            fit();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (content_)
            content_->setGeometry(rect());
    }

private:
    void fit() {
        if (!wanted_.isValid())
            return;
        const int needed = content_ ? content_->minimumSizeHint().height() : 0;
        const int bar =
            needed > wanted_.height() ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        setMinimumSize(wanted_.width() - bar, std::max(wanted_.height(), needed));
    }

    QPointer<QWidget> content_;
    QSize wanted_;
};

} // namespace

void MainWindowController::setContentViewController(QWidget* content) {
    if (QWidget* old = scroller_->takeWidget())
        old->deleteLater();
    content_ = content;
    holder_ = nullptr;
    if (!content)
        return;
    auto* holder = new ContentHolder(content);
    holder->setObjectName(QStringLiteral("contentHolder"));
    holder->setWanted(wantedContentSize_);
    holder_ = holder;
    scroller_->setWidget(holder);
    content->show();
}

QRect MainWindowController::availableArea() const {
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    return shown ? shown->availableGeometry() : QRect();
}

void MainWindowController::applyContentSize(QSize wanted) {
    wantedContentSize_ = wanted;
    if (holder_)
        static_cast<ContentHolder*>(holder_.data())->setWanted(wanted);
    fitToScreen();
}

void MainWindowController::fitToScreen() {
    if (!wantedContentSize_.isValid())
        return;
    const QMargins frame(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    setFixedSize(windowplacement::fittedContentSize(wantedContentSize_, frame, availableArea()));
    if (isVisible())
        keepOnScreen();
}

void MainWindowController::keepOnScreen() {
    const QRect kept = windowplacement::keptOnScreen(frameGeometry(), availableArea());
    if (kept.topLeft() != frameGeometry().topLeft())
        move(kept.topLeft());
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
    move(x, y);
    placed_ = true;
}

void MainWindowController::saveFrame() const {
    platform::UserDefaults::standard().set(frameKey(), std::to_string(pos().x()) + " " +
                                                           std::to_string(pos().y()));
}

void MainWindowController::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!std::exchange(placed_, true)) {
        QRect centred(QPoint(), frameGeometry().size());
        centred.moveCenter(availableArea().center());
        move(centred.topLeft());
    }
    fitToScreen(); // the frame's size is known now
    keepOnScreen();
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
    saveFrame();
}
