#pragma once

#include <QWidget>

class PreferencesViewController;

// The settings window: the tabs on the theme's "Surface" colour (following the appearance). One
// settings window at a time: show() opens it, or raises the open one.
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

private:
    void applySurface();

    PreferencesViewController* tabs_;
};
