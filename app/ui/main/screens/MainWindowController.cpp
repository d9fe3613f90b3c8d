#include "app/ui/main/screens/MainWindowController.h"

#include "app/core/Localization.h"
#include "app/core/User.h"
#include "app/ui/main/DesktopApplication.h"
#include "app/ui/main/StatusBar.h"
#include "app/ui/main/screens/QtAppearanceProvider.h"
#include "app/ui/main/screens/ThemeColors.h"
#include "app/ui/settings/screens/PreferencesWindowController.h"
#include "app/ui/settings/screens/QtSheetHost.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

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

void MainWindowController::setContentViewController(QWidget* content) {
    if (content_)
        content_->deleteLater();
    content_ = content;
    if (content)
        layout()->addWidget(content);
}

void MainWindowController::setFirstWindowContentSize(ContentSize size) {
    const auto host = QtSheetHost::shared();
    if (!host || host->windows().empty())
        return;
    if (QWidget* window = host->window(host->windows().front()))
        window->setFixedSize(size.width, size.height);
}

void MainWindowController::closeEvent(QCloseEvent* event) {
    event->ignore();
    // Hidden, the window comes back only through the status item, which exists while a user is
    // signed in on a desktop with a status area; without it, closing the last window quits.
    if (StatusBar::system()->isAvailable() && User().loggedIn())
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
    if (placed_)
        return;
    placed_ = true;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindowController::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!std::exchange(painted_, true))
        emit firstShown();
}

void MainWindowController::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    saveFrame();
}
