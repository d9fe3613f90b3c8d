#include "platform/dispatch_qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

namespace platform {

namespace {
class QtTimer;
} // namespace

struct QtMainExecutor::State {
    QThread* thread = QThread::currentThread();
    QObject context; // lives on the main thread; queued calls and timers run through it
    std::mutex mutex;
    std::deque<Task> queue;
    bool drainScheduled = false;
    std::atomic<bool> stopped{false};
    // Started timers, owned here until they fire once or are invalidated (main thread only), so
    // that a caller may drop the handle of a timer it never means to cancel.
    std::map<QtTimer*, std::shared_ptr<QtTimer>> timers;

    // Runs the tasks queued when it starts.
    void drain(const std::shared_ptr<State>& self);
    void post(Task task, const std::shared_ptr<State>& self);
    void scheduleDrain(const std::shared_ptr<State>& self);
};

namespace {

class QtTimer final : public Timer, public std::enable_shared_from_this<QtTimer> {
public:
    QtTimer(std::weak_ptr<QtMainExecutor::State> state, Task task, bool repeating)
        : state_(std::move(state)), task_(std::move(task)), repeating_(repeating) {}

    // Main thread only.
    void start(std::chrono::milliseconds delay,
               const std::shared_ptr<QtMainExecutor::State>& state) {
        if (!valid_)
            return;
        timer_ = std::make_unique<QTimer>();
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setSingleShot(!repeating_);
        timer_->setInterval(delay);
        QObject::connect(timer_.get(), &QTimer::timeout, &state->context,
                         [weak = weak_from_this()] {
                             if (auto self = weak.lock())
                                 self->fire();
                         });
        state->timers.emplace(this, shared_from_this());
        timer_->start();
    }

    void invalidate() override {
        if (!valid_.exchange(false))
            return;
        auto state = state_.lock();
        if (!state)
            return;
        if (QThread::currentThread() == state->thread)
            release(*state);
        else
            state->post(
                [weak = weak_from_this(), state_weak = state_] {
                    auto self = weak.lock();
                    auto owner = state_weak.lock();
                    if (self && owner)
                        self->release(*owner);
                },
                state);
    }

    bool isValid() const override { return valid_; }

    // Stops the Qt timer and drops the executor's reference (main thread only). Inside its own
    // timeout the Qt timer is deleted later, by the event loop.
    void release(QtMainExecutor::State& state) {
        auto keep = shared_from_this();
        if (timer_) {
            timer_->stop();
            if (firing_)
                timer_.release()->deleteLater();
            else
                timer_.reset();
        }
        state.timers.erase(this);
    }

    // Ends the timer whatever its state (the executor's shutdown, main thread).
    void end(QtMainExecutor::State& state) {
        valid_ = false;
        release(state);
    }

private:
    void fire() {
        if (!valid_)
            return;
        auto self = shared_from_this(); // the task may drop every other reference
        firing_ = true;
        if (repeating_) {
            task_();
        } else {
            valid_ = false;
            auto task = std::move(task_);
            if (auto state = state_.lock())
                release(*state);
            task();
        }
        firing_ = false;
    }

    std::weak_ptr<QtMainExecutor::State> state_;
    Task task_;
    bool repeating_;
    std::atomic<bool> valid_{true};
    bool firing_ = false; // main thread only
    std::unique_ptr<QTimer> timer_;
};

} // namespace

void QtMainExecutor::State::drain(const std::shared_ptr<State>& self) {
    // The tasks queued so far; those they post run in a later turn of the event loop, after the
    // window's input and painting that came meanwhile.
    std::deque<Task> due;
    {
        std::lock_guard lock(mutex);
        due.swap(queue);
    }
    for (auto& task : due) {
        if (stopped)
            break;
        task();
    }
    {
        std::lock_guard lock(mutex);
        if (stopped)
            queue.clear();
        if (queue.empty() || stopped) {
            drainScheduled = false;
            return;
        }
    }
    scheduleDrain(self);
}

void QtMainExecutor::State::post(Task task, const std::shared_ptr<State>& self) {
    if (stopped)
        return;
    {
        std::lock_guard lock(mutex);
        queue.push_back(std::move(task));
        if (drainScheduled)
            return;
        drainScheduled = true;
    }
    scheduleDrain(self);
}

void QtMainExecutor::State::scheduleDrain(const std::shared_ptr<State>& self) {
    QMetaObject::invokeMethod(
        &context,
        [weak = std::weak_ptr<State>(self)] {
            if (auto state = weak.lock())
                state->drain(state);
        },
        Qt::QueuedConnection);
}

QtMainExecutor::QtMainExecutor() : state_(std::make_shared<State>()) {}

QtMainExecutor::~QtMainExecutor() {
    shutdown();
}

void QtMainExecutor::post(Task task) {
    state_->post(std::move(task), state_);
}

namespace {
std::chrono::milliseconds wholeMilliseconds(SteadyClock::duration d) {
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(d);
    return ms.count() < 0 ? std::chrono::milliseconds(0) : ms;
}
} // namespace

std::shared_ptr<Timer> QtMainExecutor::postAfter(SteadyClock::duration delay, Task task) {
    return schedule(wholeMilliseconds(delay), std::move(task), false);
}

std::shared_ptr<Timer> QtMainExecutor::scheduleRepeating(SteadyClock::duration interval,
                                                         Task task) {
    return schedule(std::max(wholeMilliseconds(interval), std::chrono::milliseconds(1)),
                    std::move(task), true);
}

std::shared_ptr<Timer> QtMainExecutor::schedule(std::chrono::milliseconds delay, Task task,
                                                bool repeating) {
    auto timer = std::make_shared<QtTimer>(state_, std::move(task), repeating);
    if (state_->stopped) {
        timer->invalidate();
        return timer;
    }
    // Timers are started on the main thread; until then the queued task keeps the timer alive.
    post([timer, delay, weak = std::weak_ptr<State>(state_)] {
        if (auto state = weak.lock(); state && timer->isValid())
            timer->start(delay, state);
    });
    return timer;
}

SteadyClock::time_point QtMainExecutor::now() const {
    return SteadyClock::now();
}

bool QtMainExecutor::isCurrent() const {
    return QThread::currentThread() == state_->thread;
}

void QtMainExecutor::shutdown() {
    state_->stopped = true;
    {
        std::lock_guard lock(state_->mutex);
        state_->queue.clear();
    }
    auto timers = std::move(state_->timers);
    state_->timers.clear();
    for (auto& [_, timer] : timers)
        timer->end(*state_);
}

std::size_t QtMainExecutor::pendingTimerCount() const {
    return state_->timers.size();
}

} // namespace platform
