#pragma once

#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <mutex>

namespace testsupport {

// The desktop's status-notifier watcher (org.kde.StatusNotifierWatcher at
// /StatusNotifierWatcher) with a host registered, so a Qt program on the bus shows its tray icon
// as a status-notifier item. It records the items that register, as "service" or, when an item
// names only its object path, "sender/path". Register it on a connection of the test's own bus
// with `serveOn`. It answers on a thread of its own: a program asks it synchronously while the
// test may be waiting on that program.
class FakeStatusNotifierWatcher : public QDBusVirtualObject {
public:
    // Claims the watcher's name and path on the bus at `address` through a connection of its own
    // named `connectionName`; false when the bus refuses.
    bool serveOn(const std::string& address, const QString& connectionName);
    ~FakeStatusNotifierWatcher() override;

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    // The registered items, in order.
    QStringList items() const;

private:
    QString connectionName_;
    QThread thread_;
    mutable std::mutex mutex_;
    QStringList items_;
};

} // namespace testsupport
