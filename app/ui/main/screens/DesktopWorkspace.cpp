#include "app/ui/main/screens/DesktopWorkspace.h"

#include "app/core/DesktopEntry.h"
#include "app/core/QtMessageFilter.h"
#include "app/ui/settings/PromptAlert.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QUrl>

DesktopWorkspace::DesktopWorkspace() {
    QtMessageFilter::install();
}

bool DesktopWorkspace::canSendMail() const {
    return DesktopEntry::anyHandles("x-scheme-handler/mailto");
}

bool DesktopWorkspace::open(const std::string& address) {
    if (QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode)))
        return true;
    platform::printLine("Workspace: the desktop could not open " +
                        platform::addressForLog(address));
    PromptAlert().showLinkNotOpened(address, [address] {
        QGuiApplication::clipboard()->setText(QString::fromStdString(address));
    });
    return false;
}

bool DesktopWorkspace::launch(const std::filesystem::path& program,
                              const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    return QProcess::startDetached(QString::fromStdString(program.string()), list);
}

bool DesktopWorkspace::openFile(const std::filesystem::path& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}
