/*
 * Answers the two notification calls a test needs and records their arguments in public lists that
 * the test reads. `serveOn` has to succeed before messages reach `handleMessage`.
 */
#include "tests/support/FakeNotificationService.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace testsupport {

bool FakeNotificationService::serveOn(const std::string& address, const QString& connectionName) {
    connectionName_ = connectionName;
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName);
    return bus.isConnected() && bus.registerService("org.freedesktop.Notifications") &&
           bus.registerVirtualObject("/org/freedesktop/Notifications", this);
}

FakeNotificationService::~FakeNotificationService() {
    // The name is empty when `serveOn` was never called, and then there is no connection to close.
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

bool FakeNotificationService::handleMessage(const QDBusMessage& message,
                                            const QDBusConnection& connection) {
    const auto args = message.arguments();
    if (message.member() == "Notify" && args.size() == 8) {
        const uint replaces = args[1].toUInt();
        notices.push_back({args[0].toString(), replaces, args[3].toString(), args[4].toString(),
                           qdbus_cast<QVariantMap>(args[6])});
        // A notice that replaces another keeps its id and does not advance the counter. With
        // `lastId` at 40, the first new notice gets 41, a replacement of 41 gets 41 again, and the
        // next new one gets 42.
        const uint id = replaces != 0 ? replaces : ++lastId;
        connection.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }
    if (message.member() == "CloseNotification" && args.size() == 1) {
        closed.push_back(args[0].toUInt());
        connection.send(message.createReply());
        return true;
    }
    return false;
}

} // namespace testsupport
