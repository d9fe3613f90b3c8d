#include "app/account/ApplicationInstance.h"

#include "platform/log/Log.h"
#include "platform/notifications/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QThread>

#include <cstring>

using platform::SessionBus;

ApplicationInstance::ApplicationInstance(QObject* parent) : QObject(parent) {}

ApplicationInstance::~ApplicationInstance() {
    stop();
}

bool ApplicationInstance::isRelaunch(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], relaunchArgument) == 0)
            return true;
    return false;
}

ApplicationInstance::Outcome ApplicationInstance::start(bool relaunch) {
    if (!SessionBus::isAvailable()) {
        platform::printLine("velmora: no session bus; running without the one-instance check");
        return Outcome::Primary;
    }
    const std::string name = SessionBus::applicationBusName();
    const auto deadline = std::chrono::steady_clock::now() + relaunchWait;
    for (;;) {
        const auto error = SessionBus::claimName(name);
        if (!error) {
            claimed_ = true;
            QDBusConnection::sessionBus().registerObject(QLatin1String(objectPath), this,
                                                         QDBusConnection::ExportScriptableSlots);
            return Outcome::Primary;
        }
        if (error->code != SessionBus::nameTaken) {
            platform::printLine("velmora: " + error->message +
                                "; running without the one-instance check");
            return Outcome::Primary;
        }
        if (!relaunch || std::chrono::steady_clock::now() >= deadline)
            break;
        QThread::msleep(50); // the old instance is quitting
    }
    auto call = QDBusMessage::createMethodCall(
        QString::fromStdString(name), QLatin1String(objectPath),
        QStringLiteral("com.velmora.Application"), QStringLiteral("Activate"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        platform::printLine("velmora: another instance owns " + name +
                            " but did not answer: " + reply.errorMessage().toStdString());
        return Outcome::Failed;
    }
    platform::printLine("velmora: already running; the running instance was activated");
    return Outcome::HandedOver;
}

void ApplicationInstance::stop() {
    if (!claimed_)
        return;
    claimed_ = false;
    QDBusConnection::sessionBus().unregisterObject(QLatin1String(objectPath));
    SessionBus::releaseName(SessionBus::applicationBusName());
}

void ApplicationInstance::Activate() {
    emit activationRequested();
}
