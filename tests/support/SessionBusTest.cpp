/*
 * Lets tests drive Qt's event loop by hand and talk over the real session bus. SetUp skips before
 * an application object is made when no bus address is set. Waiting alternates between testing a
 * condition and running a nested event loop for a short slice, so signals and replies are
 * delivered on the calling thread while a test waits.
 */
#include "tests/support/SessionBusTest.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace testsupport {

void SessionBusTest::SetUp() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";
    ensureCoreApplication();
}

void ensureCoreApplication() {
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so both must live as long as the
        // application does.
        static int argc = 1;
        static char name[] = "velmora-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

bool SessionBusTest::waitUntil(const std::function<bool()>& condition,
                               std::chrono::milliseconds timeout) {
    return processEventsUntil(condition, timeout);
}

bool processEventsUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // zero timeout.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Runs the event loop for a short slice, sleeping while nothing happens.
        QEventLoop slice;
        // Without this timer the loop could sleep past the deadline, and a condition changed by
        // something other than a Qt event would go unnoticed.
        QTimer::singleShot(10, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return true;
}

// Blocks until the reply comes; an error or a timeout yields another message type and so false.
bool roundTrip(const QDBusConnection& connection) {
    return connection
               .call(QDBusMessage::createMethodCall(
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")))
               .type() == QDBusMessage::ReplyMessage;
}

} // namespace testsupport
