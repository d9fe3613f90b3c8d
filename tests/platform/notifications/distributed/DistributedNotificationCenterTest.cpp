#include "platform/notifications/DistributedNotificationCenter.h"
#include "tests/support/SessionBusTest.h"

#include <gmock/gmock.h>

#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::DistributedNotificationCenter;

namespace {

class DistributedNotificationCenterTest : public testsupport::SessionBusTest {
protected:
    // A name of this process only, so test programs running side by side on the bus don't meet.
    static std::string uniqueName(const std::string& base) {
        return base + "-" + std::to_string(::getpid());
    }

    struct Recorder {
        std::vector<std::string> objects;
        bool onRegisteringThread = true;
        DistributedNotificationCenter::Handler handler(const std::string& expectedName) {
            const auto thread = std::this_thread::get_id();
            return [this, thread, expectedName](const std::string& name,
                                                const std::string& object) {
                onRegisteringThread = onRegisteringThread && std::this_thread::get_id() == thread;
                EXPECT_EQ(name, expectedName);
                objects.push_back(object);
            };
        }
    };

    static void post(const std::string& name, const std::string& object) {
        ASSERT_EQ(DistributedNotificationCenter::postNotification(name, object), std::nullopt);
    }
};

TEST_F(DistributedNotificationCenterTest, DeliversByNameAndExactObjectOnTheRegisteringThread) {
    const std::string kill = uniqueName("killVelmoraLauncher");
    const std::string other = uniqueName("otherNotification");
    Recorder byObject, anyObject, otherName;
    auto t1 = DistributedNotificationCenter::addObserver(kill, std::string("com.velmora.app.mac"),
                                                         byObject.handler(kill));
    auto t2 =
        DistributedNotificationCenter::addObserver(kill, std::nullopt, anyObject.handler(kill));
    auto t3 =
        DistributedNotificationCenter::addObserver(other, std::nullopt, otherName.handler(other));
    ASSERT_TRUE(t1 && t2 && t3);

    // Delivery order across receivers is Qt's to choose, so the checks below ignore it; once
    // every expected delivery is in, a wrong one would have shown too.
    post(kill, "com.velmora.app.mac.other");
    post(kill, "COM.VELMORA.APP.MAC");
    post(kill, "");
    post(kill, "com.velmora.app.mac");
    post(other, "com.velmora.app.mac");
    ASSERT_TRUE(
        waitUntil([&] { return byObject.objects.size() == 1 && !otherName.objects.empty(); }));
    ASSERT_TRUE(waitUntil([&] { return anyObject.objects.size() == 4; }));

    EXPECT_EQ(byObject.objects, std::vector<std::string>{"com.velmora.app.mac"});
    EXPECT_THAT(anyObject.objects,
                testing::UnorderedElementsAre("com.velmora.app.mac.other", "COM.VELMORA.APP.MAC",
                                              "", "com.velmora.app.mac"));
    EXPECT_EQ(otherName.objects, std::vector<std::string>{"com.velmora.app.mac"});
    EXPECT_TRUE(byObject.onRegisteringThread && anyObject.onRegisteringThread);
}

TEST_F(DistributedNotificationCenterTest, EndedObservationGetsNothingMore) {
    const std::string name = uniqueName("ended");
    Recorder ended, sentinel;
    auto token =
        DistributedNotificationCenter::addObserver(name, std::nullopt, ended.handler(name));
    post(name, "first");
    ASSERT_TRUE(waitUntil([&] { return ended.objects.size() == 1; }));

    token.reset();
    EXPECT_FALSE(token);
    auto sentinelToken =
        DistributedNotificationCenter::addObserver(name, std::nullopt, sentinel.handler(name));
    post(name, "second");
    ASSERT_TRUE(waitUntil([&] { return sentinel.objects.size() == 1; }));
    EXPECT_EQ(ended.objects, std::vector<std::string>{"first"});
}

} // namespace
