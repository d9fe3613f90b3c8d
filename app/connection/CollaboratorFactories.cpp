/*
 * Builds the connection objects from one set of shared services. Each recipe takes its own copy of
 * that set through SharedCollaborators::current(), which answers the installed set or puts one
 * together from the process-wide instances. The recipes then wrap the managers in new objects, or
 * use a replacement the set carries.
 */
#include "app/connection/CollaboratorFactories.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "app/connection/Zeph.h"
#include "app/connection/ZephManagerAdapter.h"
#include "app/core/Networking.h"
#include "app/locations/ZephBPC.h"
#include "app/locations/ZephBPCCountryLookup.h"
#include "app/locations/ZephBPCManagerAdapter.h"

#include <mutex>

namespace {
// Guards `installed`; both current() and install() take it.
std::mutex mutex;
std::optional<SharedCollaborators> installed;
} // namespace

SharedCollaborators SharedCollaborators::current() {
    {
        // Held only while the set is copied, so the shared instances below, and the functions a
        // caller runs from its copy, are reached without the lock.
        std::lock_guard lock(mutex);
        if (installed)
            return *installed;
    }
    // Without the engine no facade is made, and neither the process-wide networking nor the
    // inventory library is reached: after the engine's shutdown at quit a late callback may
    // still ask, when they may be gone (the library only says it has not started).
    auto zephManager = ZephManagerAdapter::sharedInstance();
    auto networking = zephManager ? Networking::shared().shared_from_this() : nullptr;
    auto inventory = zephManager ? zephbpc::ZephBPCManager::sharedInstance() : nullptr;
    return {std::move(zephManager),
            std::make_shared<ZephBPCManagerAdapter>(std::move(inventory)),
            std::move(networking),
            {},
            {},
            {}};
}

void SharedCollaborators::install(std::optional<SharedCollaborators> collaborators) {
    std::lock_guard lock(mutex);
    installed = std::move(collaborators);
}

EventTracker makeEventTracker() {
    return EventTracker(EventTracking::mainInstance(), AppPreferences(), PreservedPreferences());
}

// Unlike makeZeph(), this answers an object even without the engine; its adapter then holds a null
// inventory manager.
std::shared_ptr<ZephBPC> makeZephBPC() {
    return std::make_shared<ZephBPC>(SharedCollaborators::current().zephBPCManager);
}

std::shared_ptr<Zeph> makeZeph() {
    auto shared = SharedCollaborators::current();
    if (!shared.zephManager)
        return nullptr;
    return std::make_shared<Zeph>(std::move(shared.zephManager), ErrorSender(),
                                  std::make_shared<ZephBPC>(std::move(shared.zephBPCManager)),
                                  User(), AppPreferences(), makeEventTracker(),
                                  PreservedPreferences(), std::move(shared.networking));
}

std::shared_ptr<ZephControl> makeFacade() {
    // An installed function's answer is final: if it gives null, makeZeph() is not tried.
    if (auto facade = SharedCollaborators::current().facade)
        return facade();
    return makeZeph();
}

std::shared_ptr<CountryLookup> makeCountryLookup() {
    if (auto lookup = SharedCollaborators::current().countryLookup)
        return lookup();
    return std::make_shared<ZephBPCCountryLookup>(makeZephBPC());
}

std::shared_ptr<Networking> accountServer() {
    // Looks at the `accountServer` member only; a set that replaces just `networking` leaves this
    // client unchanged.
    if (auto server = SharedCollaborators::current().accountServer)
        return server;
    return Networking::shared().shared_from_this();
}
