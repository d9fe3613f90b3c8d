#include "platform/dispatch/ManualExecutor.h"
#include "platform/notifications/NotificationCenter.h"

#include <gtest/gtest.h>

#include <thread>

using platform::Notification;
using platform::NotificationCenter;

TEST(NotificationCenter, DeliversSynchronouslyOnThePostingThreadWithObjectAndUserInfo) {
    auto center = NotificationCenter::create();
    std::thread::id deliveredOn;
    std::optional<bool> reachable;
    int userInfoValue = 0;
    auto token = center->addObserver("NetworkReachabilityChangedNotification",
                                     [&](const Notification& n) {
                                         deliveredOn = std::this_thread::get_id();
                                         if (auto* b = n.objectAs<bool>())
                                             reachable = *b;
                                         if (auto* v = n.userInfoAs<int>("count"))
                                             userInfoValue = *v;
                                     });
    std::thread poster([&] {
        center->post("NetworkReachabilityChangedNotification", true, {{"count", 3}});
        // Already delivered when post returns.
        EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    });
    poster.join();
    EXPECT_EQ(reachable, true);
    EXPECT_EQ(userInfoValue, 3);
}

TEST(NotificationCenter, OnlyObserversOfTheNameAreCalledInRegistrationOrder) {
    auto center = NotificationCenter::create();
    std::vector<std::string> calls;
    auto a = center->addObserver("A", [&](const Notification&) { calls.push_back("a1"); });
    auto b = center->addObserver("B", [&](const Notification&) { calls.push_back("b"); });
    auto a2 = center->addObserver("A", [&](const Notification&) { calls.push_back("a2"); });
    auto any = center->addObserver("", [&](const Notification& n) { calls.push_back("*" + n.name); });
    center->post("A");
    EXPECT_EQ(calls, (std::vector<std::string>{"a1", "a2", "*A"}));
}

TEST(NotificationCenter, DestroyingOrResettingTheTokenRemovesTheObserver) {
    auto center = NotificationCenter::create();
    int calls = 0;
    {
        auto token = center->addObserver("X", [&](const Notification&) { ++calls; });
        center->post("X");
        EXPECT_EQ(center->observerCount("X"), 1u);
    }
    center->post("X");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center->observerCount("X"), 0u);

    auto token = center->addObserver("X", [&](const Notification&) { ++calls; });
    token.reset();
    center->post("X");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverRegisteredWithAnExecutorRunsThereAndNotAfterRemoval) {
    auto center = NotificationCenter::create();
    platform::ManualExecutor main;
    std::vector<std::string> seen;
    auto token = center->addObserver(
        "ZephVPNStateNotification",
        [&](const Notification& n) { seen.push_back(*n.objectAs<std::string>()); }, &main);

    std::thread sdk([&] { center->post("ZephVPNStateNotification", std::string("connected")); });
    sdk.join();
    EXPECT_TRUE(seen.empty()); // queued, not yet run
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"connected"}));

    center->post("ZephVPNStateNotification", std::string("disconnected"));
    token.reset(); // removed before the queued delivery runs
    main.runUntilIdle();
    EXPECT_EQ(seen.size(), 1u);
}

TEST(NotificationCenter, AnObserverMayRemoveItselfWhileBeingNotified) {
    auto center = NotificationCenter::create();
    int calls = 0;
    platform::ObserverToken token;
    token = center->addObserver("Once", [&](const Notification&) {
        ++calls;
        token.reset();
    });
    center->post("Once");
    center->post("Once");
    EXPECT_EQ(calls, 1);
}
