#include "app/account/UserNotificationCenter.h"
#include "tests/app/core/StoreTestSupport.h"
#include "tests/support/FakeNotificationService.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SessionBusTest.h"

#include <QDBusConnection>

#include <gmock/gmock.h>

namespace {

using testsupport::FakeNotificationService;

class Notifications : public storetest::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        testsupport::ensureCoreApplication();
        writeStrings("en", R"({"zeph.connected-notification.message": "You are protected.",
            "zeph.disconnected-notification.message": "You are not protected."})");
        ASSERT_TRUE(service.serveOn(bus.address(), "velmora-test-notification-service"));
        center = std::make_unique<UserNotificationCenter>(QDBusConnection::connectToBus(
            QString::fromStdString(bus.address()), "velmora-test-notification-client"));
    }

    void TearDown() override {
        center.reset();
        QDBusConnection::disconnectFromBus("velmora-test-notification-client");
        StoreTest::TearDown();
    }

    bool waitForNotices(std::size_t count) {
        return testsupport::processEventsUntil([&] { return service.notices.size() >= count; });
    }

    testsupport::PrivateBus bus;
    FakeNotificationService service;
    std::unique_ptr<UserNotificationCenter> center;
};

} // namespace

TEST_F(Notifications, ConnectedThenDisconnectedReuseOneNotice) {
    PreservedPreferences().setAllowVPNNotifications(true);
    // Back to back: the second waits for the first's id and replaces it.
    center->notifyConnection(UserNotificationCenter::ConnectionNotice::Connected);
    center->notifyConnection(UserNotificationCenter::ConnectionNotice::Disconnected);
    ASSERT_TRUE(waitForNotices(2));

    ASSERT_EQ(service.notices.size(), 2u);
    EXPECT_EQ(service.notices[0].appName, "Velmora");
    EXPECT_EQ(service.notices[0].summary, "Velmora");
    EXPECT_EQ(service.notices[0].body, "You are protected.");
    EXPECT_EQ(service.notices[0].replacesId, 0u);
    EXPECT_EQ(service.notices[1].body, "You are not protected.");
    EXPECT_EQ(service.notices[1].replacesId, 41u);

    ASSERT_TRUE(testsupport::processEventsUntil([&] { return center->notificationId() == 41; }));
    center->showLegacyNotification("legacy");
    ASSERT_TRUE(waitForNotices(3));
    EXPECT_EQ(service.notices[2].replacesId, 41u);
    EXPECT_TRUE(service.notices[2].hints.contains("sound-name"));

    // Logout closes the notice, also one whose id is not known yet.
    center->removeAllDeliveredNotifications();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !service.closed.empty(); }));
    EXPECT_EQ(service.closed, std::vector<uint>{41});
}

// The kill switch's failure is a notice of its own: it neither replaces the connection's notice
// nor is replaced by the next one; each replaces its own kind, and logout closes both.
TEST_F(Notifications, TheKillSwitchNoticeHasItsOwnIdentifier) {
    const std::string killSwitch = UserNotificationCenter::killSwitchIdentifier;
    center->showNotification("You are not protected.");
    center->showNotification("Kill switch failed.", killSwitch);
    ASSERT_TRUE(waitForNotices(2));
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return center->notificationId() != 0 && center->notificationId(killSwitch) != 0; }));
    const uint connectionId = center->notificationId();
    const uint killSwitchId = center->notificationId(killSwitch);
    EXPECT_NE(connectionId, killSwitchId);
    EXPECT_EQ(service.notices[1].replacesId, 0u);

    center->showNotification("You are protected.");
    center->showNotification("Kill switch failed again.", killSwitch);
    ASSERT_TRUE(waitForNotices(4));
    EXPECT_EQ(service.notices[2].body, "You are protected.");
    EXPECT_EQ(service.notices[2].replacesId, connectionId);
    EXPECT_EQ(service.notices[3].replacesId, killSwitchId);

    center->removeAllDeliveredNotifications();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return service.closed.size() >= 2; }));
    EXPECT_THAT(service.closed, testing::UnorderedElementsAre(connectionId, killSwitchId));
}

TEST_F(Notifications, NoneWhenNotificationsAreOff) {
    PreservedPreferences().setAllowVPNNotifications(false);
    center->notifyConnection(UserNotificationCenter::ConnectionNotice::Connected);
    center->notifyConnection(UserNotificationCenter::ConnectionNotice::Disconnected);
    PreservedPreferences().setAllowVPNNotifications(true);
    center->showNotification("marker");
    ASSERT_TRUE(waitForNotices(1));
    testsupport::processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_EQ(service.notices.size(), 1u);
    EXPECT_EQ(service.notices[0].body, "marker");
}

// Without a bus nothing is sent. With one, no call waits for the service: the service here
// answers on this thread's event loop, so it has seen nothing when the calls return, and still
// the notice arrives and is closed once that loop runs (a call that had waited for the answer
// would have timed out and lost the notice's id).
TEST_F(Notifications, NoServiceShowsNothingAndNeverBlocks) {
    UserNotificationCenter nowhere(QDBusConnection("velmora-test-not-connected"));
    nowhere.showNotification("lost");
    nowhere.removeAllDeliveredNotifications();

    center->showNotification("shown");
    center->removeAllDeliveredNotifications();
    EXPECT_TRUE(service.notices.empty());
    EXPECT_TRUE(service.closed.empty());
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !service.closed.empty(); }));
    ASSERT_EQ(service.notices.size(), 1u);
    EXPECT_EQ(service.notices[0].body, "shown");
    EXPECT_EQ(service.closed, std::vector<uint>{41});
    EXPECT_EQ(nowhere.notificationId(), 0u);
}
