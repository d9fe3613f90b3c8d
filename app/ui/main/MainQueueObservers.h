#pragma once

#include "platform/notifications/NotificationCenter.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
class Executor;
}

// Observers of a notification centre whose handlers run on the main queue: at once when the
// notice is posted there (so a sign-in posted on the main thread is handled before anything
// that follows it), else posted to the main queue and skipped when the observers have ended by
// then. The owner ends them by destroying this object, on the main queue.
class MainQueueObservers {
public:
    explicit MainQueueObservers(
        platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter());
    ~MainQueueObservers();
    MainQueueObservers(const MainQueueObservers&) = delete;
    MainQueueObservers& operator=(const MainQueueObservers&) = delete;

    void add(const std::string& name, platform::NotificationHandler handler);

private:
    platform::NotificationCenter& center_;
    std::shared_ptr<platform::Executor> mainQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // weakly held by posted handlers
    std::vector<platform::ObserverToken> tokens_;
};
