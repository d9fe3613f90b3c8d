/*
 * Puts an item into the desktop's tray and turns the tray icon's activations into calls of the
 * item's action. An item is made only while there is a tray, and it stays unseen until setImage()
 * gives it a picture. Each popUpMenu() builds a new menu and tracks it in menu_, a QPointer that
 * turns null by itself when the menu is deleted.
 */
#include "app/ui/main/screens/QtStatusBar.h"

#include "app/core/screens/Images.h"
#include "platform/bundle/Bundle.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

QtStatusItem::QtStatusItem() : trayIcon_(std::make_unique<QSystemTrayIcon>()) {
    trayIcon_->setToolTip(QString::fromStdString(platform::Bundle::main()->applicationName()));
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Read at each activation, so the action can be set or replaced after
                // construction.
                if (!action)
                    return;
                if (reason == QSystemTrayIcon::Trigger)
                    action(MouseButton::Left);
                else if (reason == QSystemTrayIcon::Context)
                    action(MouseButton::Right);
            });
}

QtStatusItem::~QtStatusItem() {
    // The menu was made without a parent, so the item deletes it. Disconnecting first keeps
    // `didClose` from running while the item is being destroyed.
    if (menu_) {
        menu_->disconnect(this);
        delete menu_;
    }
}

QMenu* QtStatusItem::openMenu() const {
    return menu_;
}

void QtStatusItem::setImage(const std::string& imageName) {
    trayIcon_->setIcon(Images::icon(imageName));
    trayIcon_->show(); // shown with its first image: the desktop gets no item without one
}

QMenu* QtStatusItem::makeMenu(const std::vector<MenuItem>& items, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("statusMenu"));
    for (const auto& item : items) {
        QAction* entry = menu->addAction(QString::fromStdString(item.title));
        // A key of "q" gives the shortcut Ctrl+Q.
        if (!item.keyEquivalent.empty())
            entry->setShortcut(QKeySequence(QStringLiteral("Ctrl+") +
                                            QString::fromStdString(item.keyEquivalent).toUpper()));
        QObject::connect(entry, &QAction::triggered, menu, [action = item.action] {
            if (action)
                action();
        });
    }
    return menu;
}

void QtStatusItem::popUpMenu(std::vector<MenuItem> items, std::function<void()> didClose) {
    // A menu left from an earlier call is replaced without its `didClose` being called.
    if (menu_) {
        menu_->disconnect(this);
        menu_->deleteLater();
    }
    QMenu* menu = makeMenu(items);
    menu_ = menu;
    connect(menu, &QMenu::aboutToHide, this, [menu, didClose = std::move(didClose)] {
        menu->deleteLater(); // after the chosen entry's action
        if (didClose)
            didClose();
    });
    const QRect item = trayIcon_->geometry();
    // popup() returns at once, so the caller goes on while the menu is open and learns of its
    // closing through `didClose`.
    menu->popup(item.isValid() ? item.bottomLeft() : QCursor::pos());
}

bool QtStatusBar::isAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

std::unique_ptr<StatusItem> QtStatusBar::statusItem() {
    if (!isAvailable())
        return nullptr;
    return std::make_unique<QtStatusItem>();
}
