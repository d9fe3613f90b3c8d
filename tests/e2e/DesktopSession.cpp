/*
 * Brings up an optional tray and then a window manager as child processes on the given X display,
 * and asks xprop and xwininfo when each is ready. The constructor does this in a fixed order and
 * returns at the first step that fails, leaving the reason in failure_ for the caller to read.
 * Children and probes share environment_, so DISPLAY is set there before anything starts. The
 * destructor ends whichever children were started.
 */
#include "tests/e2e/DesktopSession.h"

#include "tests/support/SessionBusTest.h"

#include <QStandardPaths>

namespace e2e {

DesktopSession::DesktopSession(const std::string& display, Tray tray,
                               std::chrono::milliseconds timeout)
    : environment_(QProcessEnvironment::systemEnvironment()) {
    environment_.insert("DISPLAY", QString::fromStdString(display));
    // Checked before anything starts, so a missing tool is named at once and not met later as a
    // timeout. All four must be there even for Tray::None, which never runs trayer.
    for (const char* program : {"openbox", "trayer", "xprop", "xwininfo"})
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            failure_ = std::string(program) + " is not installed (scripts/setup installs it)";
            return;
        }
    // The tray first, its panel mapped before the window manager runs: openbox takes on the
    // windows already shown when it starts, while a window mapped during its start-up may be
    // missed and stay unmapped for good.
    if (tray == Tray::XEmbed) {
        tray_ = start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request",
                                 "--height", QString::number(panelHeight), "--SetDockType", "true",
                                 "--SetPartialStrut", "true", "--expand", "true"});
        if (!testsupport::processEventsUntil([&] { return windowShown("panel"); }, timeout)) {
            failure_ = "trayer did not show its panel (" +
                       std::string(tray_->state() == QProcess::Running ? "running" : "ended") +
                       "): " + tray_->readAll().toStdString();
            return;
        }
    }
    // Its own settings only: the session-management client off, no menus or autostart.
    windowManager_ = start("openbox", {"--sm-disable"});
    // A window manager that follows EWMH sets this property on the root window, and xprop then
    // prints "window id" with its number. Until then the answer lacks those words and the poll
    // goes on.
    if (!testsupport::processEventsUntil(
            [&] { return rootPropertyHolds("_NET_SUPPORTING_WM_CHECK", "window id"); }, timeout)) {
        failure_ = "openbox did not start";
        return;
    }
    if (tray == Tray::None)
        return;
    // Docked: the window manager knows the panel and keeps the windows' area clear of it.
    if (!testsupport::processEventsUntil(
            [&] {
                // The work area is x, y, width and height. With a 24 pixel panel the text looked
                // for is "= 0, 24,", an area that starts just below the panel; the closing comma
                // keeps a value such as 240 from matching.
                return rootPropertyHolds("_NET_WORKAREA",
                                         "= 0, " + QString::number(panelHeight) + ",");
            },
            timeout)) {
        QProcess xprop;
        xprop.setProcessEnvironment(environment_);
        xprop.start("xprop", {"-root", "_NET_WORKAREA"});
        xprop.waitForFinished(10000);
        failure_ = "trayer did not dock (" +
                   std::string(tray_->state() == QProcess::Running ? "running" : "ended") +
                   ", panel window " + (windowShown("panel") ? "shown" : "not shown") + ", " +
                   xprop.readAllStandardOutput().trimmed().toStdString() +
                   "): " + tray_->readAll().toStdString();
    }
}

DesktopSession::~DesktopSession() {
    // Either pointer is null when the constructor returned early or no tray was asked for.
    for (QProcess* process : {tray_.get(), windowManager_.get()}) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished(30000);
        }
    }
}

std::unique_ptr<QProcess> DesktopSession::start(const QString& program,
                                                const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment_);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(program, arguments);
    return process;
}

bool DesktopSession::rootPropertyHolds(const QString& property, const QString& expected) const {
    QProcess xprop;
    xprop.setProcessEnvironment(environment_);
    xprop.start("xprop", {"-root", property});
    return xprop.waitForFinished(10000) && xprop.exitCode() == 0 &&
           QString::fromUtf8(xprop.readAllStandardOutput()).contains(expected);
}

bool DesktopSession::windowShown(const QString& name) const {
    QProcess xwininfo;
    xwininfo.setProcessEnvironment(environment_);
    xwininfo.start("xwininfo", {"-name", name});
    // xwininfo exits with an error when no window has the name, so a window that does not exist
    // yet and one not yet mapped both answer false.
    return xwininfo.waitForFinished(10000) && xwininfo.exitStatus() == QProcess::NormalExit &&
           xwininfo.exitCode() == 0 &&
           xwininfo.readAllStandardOutput().contains("Map State: IsViewable");
}

} // namespace e2e
