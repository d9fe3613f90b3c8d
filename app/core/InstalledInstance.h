#pragma once

#include <functional>
#include <memory>
#include <mutex>

// A process-wide slot for the implementation of a seam (the firewall client, a screen's prompt,
// a service of a later subsystem) that the program installs and tests replace. Safe from any
// thread. When nothing is installed it answers the fallback's result (nothing without one),
// made once and kept.
template <class T> class InstalledInstance {
public:
    explicit InstalledInstance(std::function<std::shared_ptr<T>()> fallback = nullptr)
        : fallback_(std::move(fallback)) {}

    std::shared_ptr<T> get() {
        std::lock_guard lock(mutex_);
        if (!value_ && fallback_)
            value_ = fallback_();
        return value_;
    }

    // nullptr goes back to the fallback.
    void install(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    std::mutex mutex_;
    std::function<std::shared_ptr<T>()> fallback_;
    std::shared_ptr<T> value_;
};
