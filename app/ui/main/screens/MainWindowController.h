#pragma once

#include "app/core/screens/ContentSizedWindow.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

class QScrollArea;

// The application's main window: the product's name as its title, the theme's "Surface" behind
// its content (following the appearance) and its place on the screen kept between runs. Closing
// it hides the application while our status item can bring it back (it is in the desktop's
// status area); otherwise closing it quits, through the application's quit decision. Ctrl+,
// (settings) and Ctrl+Q (quit) work in any of the application's windows; the application menu
// shows the same two actions. The window is never larger than its screen's available area (the
// content scrolls where it must) and always shown on it.
class MainWindowController : public QWidget, public ContentSizedWindow {
    Q_OBJECT
public:
    // The user-defaults key of the window's place ("NSWindow Frame " + autosave name).
    static constexpr const char* frameAutosaveName = "VelmoraMainWindow";

    explicit MainWindowController(QWidget* parent = nullptr);
    ~MainWindowController() override;

    // The window's content (the root view controller); the window takes it over.
    void setContentViewController(QWidget* content);
    QWidget* contentViewController() const { return content_; }

    // "Settings…" (Ctrl+,) and "Quit" (Ctrl+Q), for the application menu too.
    QAction* settingsAction() const { return settings_; }
    QAction* quitAction() const { return quit_; }

signals:
    // Once, when the window has painted for the first time.
    void firstShown();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    void applyContentSize(QSize wanted) override;

private:
    void applySurface();
    void fitToScreen();
    QRect availableArea() const;
    // Moves the window wholly onto its screen's available area.
    void keepOnScreen();
    // The top-left corner, as "x y"; restored when it lies on a screen (and moved wholly onto
    // it), else the window is centred on the screen when first shown.
    void restoreFrame();
    void saveFrame() const;

    QScrollArea* scroller_;
    QSize wantedContentSize_;
    QPointer<QWidget> content_;
    QPointer<QWidget> holder_; // the content's parent in the scroll area
    QAction* settings_;
    QAction* quit_;
    bool placed_ = false;
    bool painted_ = false;
};
