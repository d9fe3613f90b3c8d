#pragma once

#include "app/core/screens/ContentSizedWindow.h"

#include <QAction>
#include <QPointer>
#include <QWidget>

#include <optional>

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
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    void applyContentSize(QSize wanted) override;

private:
    void applySurface();
    // The window's size: the wanted content size where the screen's available area has room for
    // it with the frame, else as much as it has.
    void fitToScreen();
    // Moves the frame wholly onto its screen's available area.
    void keepOnScreen();
    void frameMayHaveChanged();
    // The frame's top-left corner, as "x y"; restored when it lies on a screen (and moved wholly
    // onto it), else the window is centred on the screen when first shown.
    void restoreFrame();
    void saveFrame() const;

    QScrollArea* scroller_;
    QSize wantedContentSize_;
    QPointer<QWidget> content_;
    QAction* settings_;
    QAction* quit_;
    // Where the frame's top-left corner goes when the window is shown: the restored place, then
    // wherever the window was last.
    std::optional<QPoint> framePlace_;
    QMargins fittedMargins_;
    // Shown and placed by the application; its moves since are the desktop's or the user's.
    bool placed_ = false;
    bool painted_ = false;
};
