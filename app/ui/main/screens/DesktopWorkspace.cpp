/*
 * Hands addresses and files to the desktop's opener and starts programs directly. An address is
 * opened on a detached thread that waits for the opener, and a failure comes back through the main
 * queue to be shown. A file or program is started detached, so only the result of the start is
 * known. The opener is looked up again for each request.
 */
#include "app/ui/main/screens/DesktopWorkspace.h"

#include "app/core/DesktopEntry.h"
#include "app/core/MainQueue.h"
#include "app/core/QtMessageFilter.h"
#include "app/ui/settings/PromptAlert.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/posix/Process.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStandardPaths>

#include <thread>

namespace {

// Says in a line and an alert that the address was not opened; main thread.
void showNotOpened(const std::string& address, const std::string& reason) {
    platform::printLine("Workspace: the desktop could not open " +
                        platform::addressForLog(address) + ": " + reason);
    PromptAlert().showLinkNotOpened(address, [address] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(address));
    });
}

// The desktop's opener, found on the PATH; empty when there is none.
std::string desktopOpener() {
    return QStandardPaths::findExecutable("xdg-open").toStdString();
}

} // namespace

DesktopWorkspace::DesktopWorkspace(std::chrono::milliseconds openerDeadline)
    : openerDeadline_(openerDeadline) {
    QtMessageFilter::install();
}

bool DesktopWorkspace::canSendMail() const {
    return DesktopEntry::anyHandles("x-scheme-handler/mailto");
}

bool DesktopWorkspace::open(const std::string& address) {
    const std::string opener = desktopOpener();
    if (opener.empty()) {
        showNotOpened(address, "no xdg-open on the PATH");
        return false;
    }
    platform::ProcessOptions options;
    options.environment = platform::inheritedEnvironment();
    options.timeout = openerDeadline_;
    options.atTimeout = platform::ProcessOptions::AtTimeout::leaveRunning;
    // The thread can outlive this object, so it captures copies and not `this`.
    std::thread([argv = std::vector<std::string>{opener, address}, options = std::move(options),
                 main = MainQueue::executor()] {
        const auto result = platform::runProcess(argv, options);
        if (result.stillRunning || result.exitStatus == 0)
            return;
        // A negative status is taken as a failed start; 0 has already returned above, so the rest
        // are the opener's own failure codes.
        const std::string reason = result.exitStatus < 0 ? "xdg-open could not be started"
                                                         : "xdg-open ended with status " +
                                                               std::to_string(result.exitStatus);
        // The alert and the clipboard belong to the main thread; argv[1] is the address put after
        // the opener above.
        main->post([address = argv[1], reason] { showNotOpened(address, reason); });
    }).detach();
    return true;
}

bool DesktopWorkspace::launch(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{program.string()};
    // Each argument stays one element after the program, so a space or a shell character in it
    // needs no quoting.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return platform::startDetachedProcess(argv, platform::inheritedEnvironment());
}

bool DesktopWorkspace::openFile(const std::filesystem::path& file) {
    const std::string opener = desktopOpener();
    if (opener.empty()) {
        platform::printLine("Workspace: no xdg-open on the PATH to open " + file.string());
        return false;
    }
    return launch(opener, {file.string()});
}
