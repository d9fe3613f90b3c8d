/*
 * Runs tasks on three executors and checks when, on which thread and in what order they run, and
 * when the things they hold are let go. ManualExecutor keeps a virtual clock that the tests move
 * with advance, so hours pass without sleeping. SerialQueue works on a thread of its own and
 * RunLoop on the thread that calls runUntil, both by the real clock. Results that cross threads
 * are therefore handed over through promises, atomics, sync or join before they are read.
 */
#include "platform/dispatch/ManualExecutor.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::ManualExecutor;
using platform::RunLoop;
using platform::SerialQueue;

TEST(ManualExecutor, TimersOfVeryDifferentLengthsFireInTimeOrderWithoutSleeping) {
    ManualExecutor executor;
    std::vector<std::string> fired;
    const auto start = executor.now();
    // Posted longest first, so that firing in posting order would fail the test.
    executor.postAfter(8h, [&] { fired.push_back("8h"); });
    executor.postAfter(60s, [&] { fired.push_back("60s"); });
    executor.postAfter(200ms, [&] { fired.push_back("0.2s"); });
    executor.post([&] { fired.push_back("now"); });

    // Runs what is due at the present virtual time and leaves the clock alone, so the three timers
    // stay pending.
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(fired, (std::vector<std::string>{"now"}));
    executor.advance(59s);
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "0.2s"}));
    // The clock goes from 59s to 8h 59s, which passes both the 60s and the 8h timer in one call;
    // they must still fire by due time.
    executor.advance(8h);
    EXPECT_EQ(fired, (std::vector<std::string>{"now", "0.2s", "60s", "8h"}));
    EXPECT_EQ(executor.now() - start, 8h + 59s);
}

TEST(ManualExecutor, TasksSeeTheVirtualTimeAtWhichTheyFire) {
    ManualExecutor executor;
    const auto start = executor.now();
    platform::SteadyClock::duration seen{};
    executor.postAfter(60s, [&] { seen = executor.now() - start; });
    // The clock stops at each due time on the way instead of jumping to the end, so the task reads
    // 60s and not 1h.
    executor.advance(1h);
    EXPECT_EQ(seen, 60s);
}

TEST(ManualExecutor, RepeatingTimerRunsEachIntervalUntilInvalidated) {
    ManualExecutor executor;
    int runs = 0;
    auto timer = executor.scheduleRepeating(3600s, [&] { ++runs; });
    executor.advance(3599s);
    EXPECT_EQ(runs, 0);
    executor.advance(1s);
    EXPECT_EQ(runs, 1);
    // One advance over three intervals makes three runs, not one: 1 + 3 = 4.
    executor.advance(3 * 3600s);
    EXPECT_EQ(runs, 4);
    timer->invalidate();
    EXPECT_FALSE(timer->isValid());
    executor.advance(10 * 3600s);
    EXPECT_EQ(runs, 4);
    // An invalidated repeating timer must not leave its next run behind in the queue.
    EXPECT_FALSE(executor.hasPendingTasks());
}

TEST(ManualExecutor, AfterShutdownNoTaskRunsAndTasksThatHoldTheExecutorLetItGo) {
    auto executor = std::make_shared<ManualExecutor>();
    std::weak_ptr<ManualExecutor> watch = executor;
    int runs = 0;
    // The task owns the executor that holds the task, a cycle that only running or dropping the
    // task can break.
    executor->post([executor, &runs] { ++runs; });
    executor->shutdown();
    EXPECT_FALSE(executor->hasPendingTasks());
    // Posted later, as a cancelled request's completion is when a test's client goes.
    auto timer = executor->postAfter(1s, [executor, &runs] { ++runs; });
    // A post after shutdown still returns a timer, but one that is already spent.
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(executor->advance(2s), 0u);
    EXPECT_EQ(runs, 0);
    // This was the last owner outside the tasks, so the weak pointer expires only if neither task
    // was kept.
    executor.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ManualExecutor, InvalidatedDelayedTaskNeverRunsAndOneShotTimerIsSpentAfterRunning) {
    ManualExecutor executor;
    bool cancelledRan = false;
    bool ran = false;
    auto cancelled = executor.postAfter(10s, [&] { cancelledRan = true; });
    auto kept = executor.postAfter(10s, [&] { ran = true; });
    cancelled->invalidate();
    executor.advance(10s);
    EXPECT_FALSE(cancelledRan);
    EXPECT_TRUE(ran);
    // The handle is still held here, so it is the run that ends its validity, not the loss of the
    // handle.
    EXPECT_FALSE(kept->isValid());
}

// What a run task holds goes before the executor takes its lock again: a capture's destructor
// may post to it, here from another thread, which would wait on that lock.
TEST(ManualExecutor, WhatARunTaskHoldsGoesOutsideItsLock) {
    ManualExecutor executor;
    struct PostsWhenGone {
        std::function<void()> gone;
        ~PostsWhenGone() { gone(); }
    };
    // Kept outside the destructor's callback because the future of std::async waits in its own
    // destructor. As a local of the callback it would block there until the post got through, and
    // the 5s limit could not end the wait.
    std::future<void> posted;
    bool postedInTime = false;
    auto holder = std::make_shared<PostsWhenGone>();
    holder->gone = [&] {
        posted = std::async(std::launch::async, [&] { executor.post([] {}); });
        postedInTime = posted.wait_for(5s) == std::future_status::ready;
    };
    // Moved in so that the task is the sole owner and the destructor runs when the executor lets
    // the task go.
    executor.post([holder = std::move(holder)] {});
    // Two tasks: the holder, then the empty one posted while the holder's capture was being
    // destroyed.
    EXPECT_EQ(executor.runUntilIdle(), 2u);
    posted.get();
    EXPECT_TRUE(postedInTime) << "the post waited on the lock the executor held";
}

TEST(ManualExecutor, RunUntilWaitsForTasksPostedFromOtherThreads) {
    ManualExecutor executor;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        // Runs on the thread inside runUntil, so isCurrent is true there; were it false, done
        // would stay false and the wait would not end by it.
        executor.post([&] { done = executor.isCurrent(); });
    });
    EXPECT_TRUE(executor.runUntil([&] { return done.load(); }));
    worker.join();
}

// What a task holds (an event of megabytes, say) is moved along as it runs, never copied.
TEST(Executors, RunATaskWithoutCopyingWhatItHolds) {
    struct Counted {
        // Shared by an object and its copies, so the count can be read after the object has moved
        // into a task.
        std::shared_ptr<std::atomic<int>> copies = std::make_shared<std::atomic<int>>(0);
        Counted() = default;
        Counted(const Counted& other) : copies(other.copies) { ++*copies; }
        Counted(Counted&&) = default;
    };
    const auto post = [](platform::Executor& executor, std::promise<int>& ran) {
        Counted held;
        // Taken before the move below, which leaves held without its pointer.
        auto copies = held.copies;
        platform::Task task = [held = std::move(held), &ran] { ran.set_value(*held.copies); };
        // Read before the post: a SerialQueue may run the task on its thread at once, and copies
        // made from here on are the ones the test looks for.
        const int before = *copies; // std::function may copy it on its way in
        executor.post(std::move(task));
        return before;
    };
    {
        ManualExecutor executor;
        std::promise<int> ran;
        const int before = post(executor, ran);
        executor.runUntilIdle();
        EXPECT_EQ(ran.get_future().get(), before) << "ManualExecutor";
    }
    {
        SerialQueue queue("test");
        std::promise<int> ran;
        const int before = post(queue, ran);
        EXPECT_EQ(ran.get_future().get(), before) << "SerialQueue";
    }
}

TEST(SerialQueue, RunsTasksOneAtATimeInPostingOrderOnItsOwnThread) {
    SerialQueue queue("test");
    std::vector<int> order;
    std::promise<void> finished;
    std::thread::id caller = std::this_thread::get_id();
    // A plain bool, like order, is enough: the queue's thread alone writes them, and the wait on
    // finished comes before they are read here.
    bool onOtherThread = true;
    for (int i = 0; i < 100; ++i)
        queue.post([&, i] {
            order.push_back(i);
            onOtherThread = onOtherThread && std::this_thread::get_id() != caller && queue.isCurrent();
        });
    queue.post([&] { finished.set_value(); });
    finished.get_future().wait();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(onOtherThread);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, DelayedAndRepeatingTasksRunAfterTheirDelay) {
    SerialQueue queue;
    std::promise<void> fired;
    const auto start = platform::SteadyClock::now();
    queue.postAfter(50ms, [&] { fired.set_value(); });
    fired.get_future().wait();
    EXPECT_GE(platform::SteadyClock::now() - start, 50ms);

    std::atomic<int> runs{0};
    std::promise<void> third;
    auto timer = queue.scheduleRepeating(5ms, [&] {
        // Exactly the third run, since the timer goes on and a second set_value on the same
        // promise would throw.
        if (++runs == 3)
            third.set_value();
    });
    third.get_future().wait();
    timer->invalidate();
    // Waits out a run that had already begun when the timer was invalidated, so the count taken
    // next is final. A timer still alive would add several runs in the 30ms that follow.
    queue.sync([] {});
    const int after = runs;
    std::this_thread::sleep_for(30ms);
    queue.sync([] {});
    EXPECT_EQ(runs, after);
}

TEST(SerialQueue, SyncRunsInlineWhenCalledFromTheQueue) {
    SerialQueue queue;
    int value = 0;
    // The inner sync has to run in place: queued behind the outer one, it would wait for a task
    // that cannot end before it.
    queue.sync([&] { queue.sync([&] { value = 42; }); });
    EXPECT_EQ(value, 42);
}

TEST(SerialQueue, MayBeDestroyedFromOneOfItsOwnTasks) {
    auto queue = std::make_shared<SerialQueue>("self");
    std::promise<void> released, destroyed;
    auto releasedFuture = released.get_future().share();
    queue->post([queue, releasedFuture, &destroyed]() mutable {
        // Holds the task until the test has given up its own pointer; otherwise the reset below
        // might not drop the last owner.
        releasedFuture.wait();
        queue.reset(); // the last owner goes away on the queue's own thread
        destroyed.set_value();
    });
    queue.reset();
    released.set_value();
    destroyed.get_future().wait();
    std::this_thread::sleep_for(20ms); // the worker finishes with its own state, not the queue's
}

TEST(SerialQueue, PendingTasksAreDroppedWithoutRunningWhenTheQueueGoes) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue;
        queue.postAfter(1h, [&] { ++ran; });
        // Returns once the worker has run a task, so the queue is destroyed while it is working
        // and the 1h task is still pending.
        queue.sync([] {});
    }
    EXPECT_EQ(ran, 0);
}

// Stopped while another owner keeps it: the running task ends first, nothing else runs after,
// and a sync on the stopped queue returns at once.
TEST(SerialQueue, StopWaitsForTheRunningTaskAndDropsTheRest) {
    auto queue = std::make_shared<SerialQueue>("stop");
    std::promise<void> started;
    std::atomic<bool> finished{false};
    std::atomic<int> later{0};
    queue->post([&] {
        started.set_value();
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    queue->post([&] { ++later; });
    // Makes sure the first task is running and not merely pending when stop is called, as a
    // pending one would be dropped and finished would stay false.
    started.get_future().wait();
    queue->stop();
    EXPECT_TRUE(finished);
    queue->post([&] { ++later; });
    queue->sync([&] { ++later; });
    EXPECT_EQ(later, 0);
    EXPECT_FALSE(queue->isCurrent());
}

TEST(RunLoop, RunsTasksFromOtherThreadsOnItsOwnThreadWhileRunning) {
    RunLoop loop;
    const auto owner = std::this_thread::get_id();
    std::vector<int> order;
    bool onOwner = true;
    // Atomic because the poster thread writes it; order and onOwner are touched only by tasks on
    // this thread.
    std::atomic<bool> postedOffLoop{false};
    std::thread poster([&] {
        postedOffLoop = !loop.isCurrent();
        for (int i = 0; i < 50; ++i)
            loop.post([&, i] {
                order.push_back(i);
                onOwner = onOwner && std::this_thread::get_id() == owner && loop.isCurrent();
            });
    });
    // The 60s is only a limit for a failing run; the loop returns as soon as the 50 tasks are in.
    EXPECT_TRUE(loop.runUntil([&] { return order.size() == 50; },
                              platform::SteadyClock::now() + 60s));
    poster.join();
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(onOwner);
    EXPECT_TRUE(postedOffLoop);
}

TEST(RunLoop, TimersFallDueOnTheRealClockAndCancelledOnesNeverRun) {
    RunLoop loop;
    const auto start = platform::SteadyClock::now();
    bool fired = false, cancelledRan = false;
    int repeats = 0;
    // The returned timer is discarded at once, which must not cancel the task: only invalidate
    // does, as on the next line.
    loop.postAfter(40ms, [&] { fired = true; });
    loop.postAfter(10ms, [&] { cancelledRan = true; })->invalidate();
    auto repeating = loop.scheduleRepeating(5ms, [&] { ++repeats; });
    ASSERT_TRUE(loop.runUntil([&] { return fired && repeats >= 3; }, start + 60s));
    EXPECT_GE(platform::SteadyClock::now() - start, 40ms);
    EXPECT_FALSE(cancelledRan);

    // Nothing left that could make the condition hold: it answers false at the deadline.
    repeating->invalidate();
    const auto waited = platform::SteadyClock::now();
    EXPECT_FALSE(loop.runUntil([] { return false; }, waited + 30ms));
    EXPECT_GE(platform::SteadyClock::now() - waited, 30ms);
}

TEST(RunLoop, PendingTasksAreDroppedWithoutRunningWhenTheLoopGoes) {
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
        RunLoop loop;
        // The task becomes the sole owner of the int, so the expired pointer below shows that the
        // loop destroyed the task along with itself.
        loop.post([held = std::move(held)] { ++*held; });
    }
    EXPECT_TRUE(watch.expired());
}
