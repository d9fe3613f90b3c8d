/*
 * Picks the hub that reports go through: the replacement while one is set, otherwise the shared
 * client, with a mutex guarding the replacement slot.
 */
#include "app/core/ErrorSending.h"

#include "app/core/ErrorReportingClient.h"

#include <mutex>

namespace {
std::mutex mutex;
std::shared_ptr<ErrorSending> replacement;
} // namespace

std::shared_ptr<ErrorSending> ErrorSending::currentHub() {
    {
        std::lock_guard lock(mutex);
        if (replacement)
            return replacement;
    }
    return ErrorReportingClient::shared();
}

void ErrorSending::setCurrentHub(std::shared_ptr<ErrorSending> hub) {
    std::lock_guard lock(mutex);
    replacement = std::move(hub);
}
