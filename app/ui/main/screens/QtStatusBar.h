#pragma once

#include "app/ui/main/StatusBar.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QSystemTrayIcon;

// The desktop's status area through Qt's tray icon: a left click (Qt's "trigger") is the left
// button, a context request the right one; other activations are ignored. The menu opens under
// the item, or at the pointer when the desktop does not say where the item is.
class QtStatusItem final : public QObject, public StatusItem {
    Q_OBJECT
public:
    QtStatusItem();
    ~QtStatusItem() override;

    void setImage(const std::string& imageName) override;
    void popUpMenu(std::vector<MenuItem> items, std::function<void()> didClose) override;

    QSystemTrayIcon* trayIcon() const { return trayIcon_.get(); }
    // The open menu, while there is one.
    QMenu* openMenu() const;

    // A menu of the entries: titles, the keys shown with Ctrl, each entry running its action.
    static QMenu* makeMenu(const std::vector<MenuItem>& items, QWidget* parent = nullptr);

private:
    std::unique_ptr<QSystemTrayIcon> trayIcon_;
    QPointer<QMenu> menu_;
};

class QtStatusBar final : public StatusBar {
public:
    bool isAvailable() const override;
    // A tray icon, shown once it has its image; nothing when the desktop has no tray.
    std::unique_ptr<StatusItem> statusItem() override;
};
