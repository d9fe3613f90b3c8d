#pragma once

#include <QProcess>

#include <chrono>
#include <memory>
#include <string>

namespace e2e {

// A desktop on an X display as users have one: a real window manager (openbox: frames, title
// bars, placement) and, when asked, a classic XEmbed system tray (trayer) docked along the top
// edge as a panel that the windows keep clear of. Stopped when destroyed.
class DesktopSession {
public:
    enum class Tray { None, XEmbed };

    DesktopSession(const std::string& display, Tray tray, std::chrono::milliseconds timeout);
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Empty once the window manager (and the tray) run; else why not.
    const std::string& failure() const { return failure_; }

    // The panel the tray docks in, along the top of the screen.
    static constexpr int panelHeight = 24;

private:
    std::unique_ptr<QProcess> start(const QString& program, const QStringList& arguments);
    // Whether `xprop -root PROPERTY` answers what is looked for.
    bool rootPropertyHolds(const QString& property, const QString& expected) const;
    // Whether a window so named is mapped and viewable (`xwininfo -name NAME`).
    bool windowShown(const QString& name) const;

    QProcessEnvironment environment_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<QProcess> tray_;
    std::string failure_;
};

} // namespace e2e
