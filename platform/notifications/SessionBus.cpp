/*
 * Builds bus names from bundle identifiers and asks the session bus who owns them, claims them or
 * releases them. Each operation obtains the interface afresh through busInterface and copes with a
 * null result: queries answer false, claimName returns an error, and the remaining calls do
 * nothing.
 */
#include "platform/notifications/SessionBus.h"

#include "platform/bundle/Bundle.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace platform {

namespace {

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// The bus's own interface, or nullptr when this process has no session bus.
QDBusConnectionInterface* busInterface() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() ? bus.interface() : nullptr;
}

} // namespace

bool SessionBus::isAvailable() {
    return busInterface() != nullptr;
}

// Works byte by byte, with a '.' appended so that the last element is closed like the others. For
// example "com.1a..b" becomes "com._1a._.b": the digit gets a '_' before it and the empty element
// becomes '_'. An empty identifier gives "_", and a character of two UTF-8 bytes gives "__".
std::string SessionBus::nameForBundleIdentifier(const std::string& bundleIdentifier) {
    std::string name;
    bool elementStart = true;
    for (char c : bundleIdentifier + '.') {
        if (c == '.') {
            if (elementStart)
                name += '_';
            name += '.';
            elementStart = true;
            continue;
        }
        if (elementStart && c >= '0' && c <= '9')
            name += '_';
        name += isNameCharacter(c) ? c : '_';
        elementStart = false;
    }
    name.pop_back(); // the '.' appended above
    return name;
}

std::string SessionBus::applicationBusName() {
    return nameForBundleIdentifier(Bundle::main()->applicationBundleIdentifier());
}

std::string SessionBus::launcherBusName() {
    return nameForBundleIdentifier(Bundle::main()->launcherBundleIdentifier());
}

// A failed query also gives false, so false does not prove that the name is free.
bool SessionBus::nameHasOwner(const std::string& name) {
    QDBusConnectionInterface* bus = busInterface();
    if (!bus)
        return false;
    const QDBusReply<bool> reply = bus->isServiceRegistered(QString::fromStdString(name));
    return reply.isValid() && reply.value();
}

std::optional<Error> SessionBus::claimName(const std::string& name) {
    QDBusConnectionInterface* bus = busInterface();
    if (!bus)
        return Error(errorDomain, busUnavailable, "session bus unavailable");
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus->registerService(
        QString::fromStdString(name), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the call itself failed; a valid one can still say that the name was
    // not obtained, which is checked next.
    if (!reply.isValid())
        return Error(errorDomain, requestFailed,
                     "could not claim " + name + ": " + reply.error().message().toStdString());
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return Error(errorDomain, nameTaken, name + " is owned by another process");
    return std::nullopt;
}

// The reply is dropped, so the caller never learns whether the name was obtained; use claimName
// where that matters.
void SessionBus::claimNameWithoutWaiting(const std::string& name) {
    // RequestName's flag DBUS_NAME_FLAG_DO_NOT_QUEUE, and no replacement allowed.
    constexpr uint doNotQueue = 0x4;
    if (QDBusConnectionInterface* bus = busInterface())
        bus->asyncCall(QStringLiteral("RequestName"), QString::fromStdString(name), doNotQueue);
}

void SessionBus::releaseName(const std::string& name) {
    if (QDBusConnectionInterface* bus = busInterface())
        bus->unregisterService(QString::fromStdString(name));
}

} // namespace platform
