#pragma once

#include <QMenu>

class MainWindowController;
class StatusMenuOptionsHandler;

// The application menu of the main window's tab bar: Settings… (Ctrl+,), Check for Updates…,
// Contact Support, FAQ, About, Log Out and Quit (Ctrl+Q). The settings and quit entries are the
// window's own actions, so their shortcuts work wherever the menu is not shown.
class ApplicationMenu : public QMenu {
    Q_OBJECT
public:
    // `handler` and `window` must outlive the menu.
    ApplicationMenu(StatusMenuOptionsHandler& handler, MainWindowController& window,
                    QWidget* parent = nullptr);

    // Opens the about window beside `parent`, or raises the one already open.
    static QWidget* showAbout(QWidget* parent);
};
