/*
 * Subscribes to logind's sleep signal on the given bus when constructed, calls onWake when the
 * signal reports a wake, and unsubscribes when destroyed. If the bus or the subscription fails, it
 * logs that and stays idle.
 */
#include "app/account/SleepWakeMonitor.h"

#include "platform/log/Log.h"

SleepWakeMonitor::SleepWakeMonitor(QDBusConnection bus, std::function<void()> onWake,
                                   QObject* parent)
    : QObject(parent), bus_(std::move(bus)), onWake_(std::move(onWake)) {
    if (!bus_.isConnected()) {
        platform::printLine("velmora: no system bus; wake from sleep is not followed");
        return;
    }
    // Qt looks the slot up by this text at run time, so renaming prepareForSleep or changing its
    // parameter must be repeated here and in the destructor.
    watching_ = bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path),
                             QString::fromLatin1(interface), QStringLiteral("PrepareForSleep"),
                             this, SLOT(prepareForSleep(bool)));
    if (!watching_)
        platform::printLine("velmora: could not follow wake from sleep");
}

SleepWakeMonitor::~SleepWakeMonitor() {
    if (watching_)
        bus_.disconnect(QString::fromLatin1(service), QString::fromLatin1(path),
                        QString::fromLatin1(interface), QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
}

void SleepWakeMonitor::prepareForSleep(bool start) {
    // The signal comes with true before sleep and with false after it; only the latter is passed
    // on.
    if (!start && onWake_)
        onWake_();
}
