#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

class QDBusConnection;

namespace testsupport {

// Gives the process the QCoreApplication whose event loop delivers bus signals and replies.
void ensureCoreApplication();

// Processes Qt events until `condition` holds or `timeout` passes; returns the condition.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Waits for a reply from the bus over `connection`. Match rules go out without waiting for one;
// the bus handles a connection's messages in order, so after this its rules are in force and a
// signal another connection sends from now on reaches it.
bool roundTrip(const QDBusConnection& connection);

// Base of tests that talk over the real D-Bus session bus (scripts/test runs the suite inside
// dbus-run-session). Skips the test when there is no session bus, and gives the process the
// QCoreApplication whose event loop delivers bus signals.
class SessionBusTest : public ::testing::Test {
protected:
    void SetUp() override;

    // Processes Qt events until `condition` holds or `timeout` passes; returns the condition.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));
};

} // namespace testsupport
