#pragma once

#include "app/core/Networking.h"
#include "app/core/User.h"
#include "platform/dispatch/Executor.h"

#include <chrono>
#include <memory>

// The silent version check and, for a signed-in user, the profile fetch: once when started and
// every 8 hours until the object ends.
class StartupRefresh {
public:
    static constexpr std::chrono::hours interval{8};

    StartupRefresh(User user, std::shared_ptr<Networking> networking);
    ~StartupRefresh();
    StartupRefresh(const StartupRefresh&) = delete;
    StartupRefresh& operator=(const StartupRefresh&) = delete;

    // Refreshes now and starts the timer on the networking client's executor.
    void start();
    void refresh() const;

private:
    static void refresh(const User& user, const std::shared_ptr<Networking>& networking);

    User user_;
    std::shared_ptr<Networking> networking_;
    std::shared_ptr<platform::Timer> timer_;
};
