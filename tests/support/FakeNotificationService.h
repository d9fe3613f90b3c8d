#pragma once

#include <QDBusVirtualObject>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace testsupport {

// The desktop's notification service (org.freedesktop.Notifications) as a recorder: Notify
// answers a new id unless it is asked to replace one, CloseNotification is recorded. Register it
// on a connection of the test's own bus with `serveOn`.
class FakeNotificationService : public QDBusVirtualObject {
public:
    struct Notice {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    // Claims the service's name and path on the bus at `address` through a connection of its own
    // named `connectionName`; false when the bus refuses.
    bool serveOn(const std::string& address, const QString& connectionName);
    ~FakeNotificationService() override;

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

    std::vector<Notice> notices;
    std::vector<uint> closed;
    uint lastId = 40;

private:
    QString connectionName_;
};

} // namespace testsupport
