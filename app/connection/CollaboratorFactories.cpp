#include "app/connection/CollaboratorFactories.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephManagerAdapter.h"
#include "app/core/Networking.h"
#include "app/locations/ZephBPC.h"

#include <mutex>

namespace {
std::mutex mutex;
std::optional<SharedCollaborators> installed;
} // namespace

SharedCollaborators SharedCollaborators::current() {
    {
        std::lock_guard lock(mutex);
        if (installed)
            return *installed;
    }
    return {ZephManagerAdapter::sharedInstance(), zephbpc::ZephBPCManager::sharedInstance(),
            Networking::shared().shared_from_this()};
}

void SharedCollaborators::install(std::optional<SharedCollaborators> collaborators) {
    std::lock_guard lock(mutex);
    installed = std::move(collaborators);
}

EventTracker makeEventTracker() {
    return EventTracker(EventTracking::mainInstance(), AppPreferences(), PreservedPreferences());
}

std::shared_ptr<ZephBPC> makeZephBPC() {
    return nullptr; // INTERIM: the bridge
}

std::shared_ptr<Zeph> makeZeph() {
    auto shared = SharedCollaborators::current();
    if (!shared.zephManager)
        return nullptr;
    auto bridge = makeZephBPC();
    return std::make_shared<Zeph>(std::move(shared.zephManager), ErrorSender(), std::move(bridge),
                                  User(), AppPreferences(), makeEventTracker(),
                                  PreservedPreferences(), std::move(shared.networking));
}
