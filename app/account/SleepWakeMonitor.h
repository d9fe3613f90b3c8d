#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

// Wake from sleep, as logind reports it on the system bus: the signal
// org.freedesktop.login1.Manager.PrepareForSleep(false) from org.freedesktop.login1 at
// /org/freedesktop/login1. Calls `onWake` on the thread that made the monitor (which runs a Qt
// event loop) once per wake. Without the bus nothing is reported.
class SleepWakeMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

    SleepWakeMonitor(QDBusConnection bus, std::function<void()> onWake, QObject* parent = nullptr);
    ~SleepWakeMonitor() override;

    // Whether the match is in place.
    bool isWatching() const { return watching_; }

private slots:
    void prepareForSleep(bool start);

private:
    QDBusConnection bus_;
    std::function<void()> onWake_;
    bool watching_ = false;
};
