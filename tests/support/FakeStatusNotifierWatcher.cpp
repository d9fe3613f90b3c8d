/*
 * Plays the tray's watcher on a test bus: it answers property reads, accepts registrations and
 * announces new items with a signal. `serveOn` moves the object to its own thread, where
 * `handleMessage` then runs, while the test reads `items` from another; the mutex guards the list
 * they share.
 */
#include "tests/support/FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace testsupport {

namespace {

const QString interfaceName = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

bool FakeStatusNotifierWatcher::serveOn(const std::string& address, const QString& connectionName) {
    connectionName_ = connectionName;
    thread_.start();
    // The move comes before the object is registered, because Qt delivers bus calls in the thread
    // the object lives in. It must be made from the object's current thread, and it cannot be
    // repeated from the test's thread, so call `serveOn` once.
    moveToThread(&thread_);
    auto bus = QDBusConnection::connectToBus(QString::fromStdString(address), connectionName);
    return bus.isConnected() && bus.registerService(interfaceName) &&
           bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
    // The connection is closed before the thread is stopped. The wait is needed because a QThread
    // must not be destroyed while it runs; if it was never started, quitting and waiting return at
    // once.
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
    thread_.quit();
    thread_.wait();
}

QStringList FakeStatusNotifierWatcher::items() const {
    // Returns a copy made under the lock, as a registration may append at the same moment.
    std::lock_guard lock(mutex_);
    return items_;
}

QString FakeStatusNotifierWatcher::introspect(const QString&) const {
    // What a client's proxy reads before it asks for a property.
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" "
        "direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
}

bool FakeStatusNotifierWatcher::handleMessage(const QDBusMessage& message,
                                              const QDBusConnection& connection) {
    const auto args = message.arguments();
    // An unknown name gives an invalid QVariant, which `Get` below turns into an error reply.
    const auto property = [&](const QString& name) -> QVariant {
        if (name == "RegisteredStatusNotifierItems")
            return items();
        if (name == "IsStatusNotifierHostRegistered")
            return true;
        if (name == "ProtocolVersion")
            return 0;
        return {};
    };
    if (message.interface() == "org.freedesktop.DBus.Properties") {
        if (message.member() == "Get" && args.size() == 2) {
            // The first argument is the interface and the second the property's name. The value
            // goes out wrapped in a QDBusVariant, since a `Get` reply carries a variant and not
            // the bare type.
            const QVariant value = property(args[1].toString());
            connection.send(value.isValid()
                                ? message.createReply(QVariant::fromValue(QDBusVariant(value)))
                                : message.createErrorReply(QDBusError::InvalidArgs,
                                                           "no property " + args[1].toString()));
            return true;
        }
        if (message.member() == "GetAll") {
            QVariantMap all;
            for (const char* name : {"RegisteredStatusNotifierItems",
                                     "IsStatusNotifierHostRegistered", "ProtocolVersion"})
                all.insert(name, property(name));
            connection.send(message.createReply(all));
            return true;
        }
        return false;
    }
    if (message.member() == "RegisterStatusNotifierItem" && args.size() == 1) {
        QString item = args[0].toString();
        // An item that gives just its path is made unique by its sender: "/StatusNotifierItem"
        // from ":1.7" is stored as ":1.7/StatusNotifierItem".
        if (item.startsWith('/'))
            item = message.service() + item;
        {
            // The lock covers the append alone and is released before anything is sent.
            std::lock_guard lock(mutex_);
            items_ << item;
        }
        connection.send(message.createReply());
        auto registered =
            QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"), interfaceName,
                                       QStringLiteral("StatusNotifierItemRegistered"));
        registered << item;
        connection.send(registered);
        return true;
    }
    // Nothing is recorded, as a host is reported as registered in any case.
    if (message.member() == "RegisterStatusNotifierHost" && args.size() == 1) {
        connection.send(message.createReply());
        return true;
    }
    return false;
}

} // namespace testsupport
