/*
 * Keeps one executor behind a lock and builds a serial queue when none is installed. Callers share
 * ownership, so a replaced executor lives while they hold it.
 */
#include "app/core/MainQueue.h"

#include "platform/dispatch/SerialQueue.h"

#include <mutex>

namespace {
std::mutex mutex;
std::shared_ptr<platform::Executor> installed;
} // namespace

std::shared_ptr<platform::Executor> MainQueue::executor() {
    std::lock_guard lock(mutex);
    if (!installed)
        installed = std::make_shared<platform::SerialQueue>("main");
    return installed;
}

void MainQueue::install(std::shared_ptr<platform::Executor> executor) {
    std::lock_guard lock(mutex);
    installed = std::move(executor);
}
