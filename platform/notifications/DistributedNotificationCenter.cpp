#include "platform/notifications/DistributedNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

namespace detail {

// Receives the signal on the thread it was made on and hands matching ones to the handler.
class DistributedNotificationReceiver : public QObject {
    Q_OBJECT
public:
    DistributedNotificationReceiver(QString name, std::optional<QString> object,
                                    DistributedNotificationCenter::Handler handler)
        : name_(std::move(name)), object_(std::move(object)), handler_(std::move(handler)) {}

public Q_SLOTS:
    void notificationPosted(const QString& name, const QString& object) {
        // The bus already filters by argument; this check keeps delivery exact even if a match
        // rule were wider than asked.
        if (name != name_ || (object_ && object != *object_))
            return;
        handler_(name.toStdString(), object.toStdString());
    }

private:
    QString name_;
    std::optional<QString> object_;
    DistributedNotificationCenter::Handler handler_;
};

} // namespace detail

std::optional<Error> DistributedNotificationCenter::postNotification(const std::string& name,
                                                                     const std::string& object) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Error(errorDomain, 1,
                     "session bus unavailable: " + bus.lastError().message().toStdString());
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, signalName);
    signal << QString::fromStdString(name) << QString::fromStdString(object);
    if (!bus.send(signal))
        return Error(errorDomain, 2,
                     "could not send " + name + ": " + bus.lastError().message().toStdString());
    return std::nullopt;
}

DistributedObserverToken DistributedNotificationCenter::addObserver(
    const std::string& name, const std::optional<std::string>& object, Handler handler) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return {};
    const QString qName = QString::fromStdString(name);
    std::optional<QString> qObject;
    QStringList argumentMatch{qName};
    if (object) {
        qObject = QString::fromStdString(*object);
        argumentMatch << *qObject;
    }
    auto receiver = std::make_unique<detail::DistributedNotificationReceiver>(qName, qObject,
                                                                              std::move(handler));
    if (!bus.connect(QString(), objectPath, interfaceName, signalName, argumentMatch, "ss",
                     receiver.get(), SLOT(notificationPosted(QString, QString))))
        return {};
    // A round trip to the bus: it handles messages in order, so once this answers the match
    // rule is in force and nothing posted from now on can be missed.
    bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetId"));
    return DistributedObserverToken(std::move(receiver));
}

} // namespace platform

#include "DistributedNotificationCenter.moc"
