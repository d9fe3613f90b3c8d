// A desktop's status area for the benchmarks: owns "org.kde.StatusNotifierWatcher" on the
// session bus and says a host is registered, so that Qt shows the program's status item and the
// program can hide its window to it. Items that register are only listed. Runs until ended.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>

#include <cstdio>

namespace {
class StatusNotifierWatcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    QStringList items() const { return items_; }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        if (!items_.contains(service))
            items_.append(service);
    }
    void RegisterStatusNotifierHost(const QString&) {}

private:
    QStringList items_;
};
} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    StatusNotifierWatcher watcher;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "fake_status_area: cannot own org.kde.StatusNotifierWatcher\n");
        return 1;
    }
    std::printf("status area ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "FakeStatusArea.moc"
