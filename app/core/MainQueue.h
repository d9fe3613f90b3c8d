#pragma once

#include "platform/dispatch/Executor.h"

#include <memory>

// The application's main queue: where account-server replies, download progress, reachability
// reports and analytics flushes run. The program installs its event-loop executor at start;
// until then (and in programs that never install one) a serial queue of its own serves.
class MainQueue {
public:
    static std::shared_ptr<platform::Executor> executor();
    // Objects made after this use the new executor; nullptr restores the built-in queue.
    static void install(std::shared_ptr<platform::Executor> executor);
};
