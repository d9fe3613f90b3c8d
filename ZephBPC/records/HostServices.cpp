/*
 * Holds one shared set of services behind a mutex; readers get a copy, so its functions run
 * outside the lock.
 */
#include "ZephBPC/records/HostServices.h"

#include <mutex>

namespace zephbpc {

namespace {
std::mutex servicesMutex;
HostServices installed;
} // namespace

HostServices HostServices::current() {
    std::lock_guard lock(servicesMutex);
    return installed;
}

void HostServices::install(HostServices services) {
    std::lock_guard lock(servicesMutex);
    installed = std::move(services);
}

} // namespace zephbpc
