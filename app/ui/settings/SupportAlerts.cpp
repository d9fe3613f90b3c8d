/*
 * Holds the installed alerts behind a mutex; callers get a shared pointer, which stays valid after
 * a later install().
 */
#include "app/ui/settings/SupportAlerts.h"

#include <mutex>

namespace {

std::mutex mutex;
std::shared_ptr<SupportAlerts> installed;

} // namespace

std::shared_ptr<SupportAlerts> SupportAlerts::shared() {
    std::lock_guard lock(mutex);
    return installed;
}

void SupportAlerts::install(std::shared_ptr<SupportAlerts> alerts) {
    std::lock_guard lock(mutex);
    installed = std::move(alerts);
}
