#pragma once

#include <QMargins>
#include <QWidget>

class PreferencesViewController;

// The settings window: the tabs on the theme's "Surface" colour (following the appearance). One
// settings window at a time: show() opens it, centred on the main window, or raises the open one.
// Escape and Ctrl+W close it.
class PreferencesWindowController : public QWidget {
    Q_OBJECT
public:
    explicit PreferencesWindowController(QWidget* parent = nullptr);
    ~PreferencesWindowController() override;

    PreferencesViewController* tabs() const { return tabs_; }

    // Opens the settings window (making it when none is open) and brings it to the front.
    static PreferencesWindowController* showPreferences();
    // The open settings window, if any.
    static PreferencesWindowController* current();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applySurface();
    void placeOverMainWindow();

    PreferencesViewController* tabs_;
    // The frame the window was last fitted to the screen with; a desktop that frames it
    // otherwise (a resize handle along the bottom) has it fitted again.
    QMargins fittedMargins_;
};
