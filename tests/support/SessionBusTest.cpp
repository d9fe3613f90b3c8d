#include "tests/support/SessionBusTest.h"

#include "tests/support/EventLoop.h"

#include <QCoreApplication>

#include <cstdlib>

namespace testsupport {

void SessionBusTest::SetUp() {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is unset)";
    if (!QCoreApplication::instance()) {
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

} // namespace testsupport
