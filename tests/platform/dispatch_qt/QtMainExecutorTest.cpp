#include "platform/dispatch_qt/QtMainExecutor.h"
#include "tests/support/SessionBusTest.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class QtMainExecutorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "qt-main-executor-test";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    static bool waitUntil(const std::function<bool()>& condition) {
        return testsupport::processEventsUntil(condition, 5s);
    }
};

TEST_F(QtMainExecutorTest, RunsPostsInOrderFromAnyThreadOnTheMainThread) {
    auto executor = std::make_shared<platform::QtMainExecutor>();
    std::vector<int> order;
    std::atomic<int> offMain{0};
    const auto main = std::this_thread::get_id();
    for (int i = 0; i < 3; ++i)
        executor->post([&, i] { order.push_back(i); });
    std::thread other([&] {
        EXPECT_FALSE(executor->isCurrent());
        for (int i = 3; i < 103; ++i)
            executor->post([&, i] {
                offMain += std::this_thread::get_id() != main;
                order.push_back(i);
            });
    });
    other.join();
    EXPECT_TRUE(executor->isCurrent());
    ASSERT_TRUE(waitUntil([&] { return order.size() == 103; }));
    for (int i = 0; i < 103; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(offMain, 0);
}

// A task that posts the next keeps the event loop turning: what came meanwhile (a queued call
// standing for the window's input) runs between them.
TEST_F(QtMainExecutorTest, ATaskPostedByATaskRunsInALaterTurnOfTheEventLoop) {
    auto executor = std::make_shared<platform::QtMainExecutor>();
    QObject context;
    std::vector<std::string> order;
    std::function<void(int)> chain = [&](int left) {
        order.push_back("task");
        if (left == 3)
            QMetaObject::invokeMethod(
                &context, [&] { order.push_back("input"); }, Qt::QueuedConnection);
        if (left > 0)
            executor->post([&, left] { chain(left - 1); });
    };
    executor->post([&] { chain(3); });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"task", "input", "task", "task", "task"}));
}

TEST_F(QtMainExecutorTest, TimersFireInTheirOrderAndInvalidatedOnesNever) {
    auto executor = std::make_shared<platform::QtMainExecutor>();
    std::vector<std::string> fired;
    executor->postAfter(60ms, [&] { fired.push_back("60ms"); }); // handle dropped: still fires
    auto cancelled = executor->postAfter(20ms, [&] { fired.push_back("cancelled"); });
    executor->postAfter(10ms, [&] { fired.push_back("10ms"); });
    cancelled->invalidate();
    EXPECT_FALSE(cancelled->isValid());
    int ticks = 0;
    std::shared_ptr<platform::Timer> repeating;
    repeating = executor->scheduleRepeating(15ms, [&] {
        if (++ticks == 3)
            repeating->invalidate();
    });
    ASSERT_TRUE(waitUntil([&] { return fired.size() == 2 && ticks == 3; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"10ms", "60ms"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(executor->pendingTimerCount(), 0u);

    // A timer invalidated from another thread does not fire either.
    auto late = executor->postAfter(30ms, [&] { fired.push_back("late"); });
    std::thread([late] { late->invalidate(); }).join();
    bool marker = false;
    executor->postAfter(80ms, [&] { marker = true; });
    ASSERT_TRUE(waitUntil([&] { return marker; }));
    EXPECT_EQ(fired.size(), 2u);
}

TEST_F(QtMainExecutorTest, ShutdownEndsEveryTimerAndDropsLaterWork) {
    auto executor = std::make_shared<platform::QtMainExecutor>();
    int runs = 0;
    auto repeating = executor->scheduleRepeating(5ms, [&] { ++runs; });
    auto once = executor->postAfter(500ms, [&] { ++runs; });
    ASSERT_TRUE(waitUntil([&] { return executor->pendingTimerCount() == 2; }));
    executor->shutdown();
    EXPECT_EQ(executor->pendingTimerCount(), 0u);
    EXPECT_FALSE(repeating->isValid());
    EXPECT_FALSE(once->isValid());
    executor->post([&] { ++runs; });
    executor->postAfter(1ms, [&] { ++runs; });
    const int before = runs;
    bool done = false;
    QTimer::singleShot(50, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(runs, before);
}

} // namespace
