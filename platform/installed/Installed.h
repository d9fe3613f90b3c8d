#pragma once

#include <memory>
#include <mutex>

namespace platform {

// The one installed implementation of a service interface (the application's workspace, alert
// presenter, ...): the program installs the real one at start, tests install fakes. Safe from any
// thread.
template <typename T> class Installed {
public:
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

    // The installed value, or `make()` installed now when there is none.
    template <typename Make> std::shared_ptr<T> getOrInstall(Make make) {
        std::lock_guard lock(mutex_);
        if (!value_)
            value_ = make();
        return value_;
    }

    void install(std::shared_ptr<T> value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

} // namespace platform
