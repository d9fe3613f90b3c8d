/*
 * Stores type-erased factories by type and builds objects from them on request. A resolution
 * recurses: a factory calls back into `resolveKey` with the same resolver, which carries what is
 * already built and what is still being built. `mutex_` guards only the map and is never held
 * while a factory runs.
 */
#include "ZephBPC/api/DIContainer.h"

#include <algorithm>

namespace zephbpc {

void DIContainer::registerKey(std::type_index key, ErasedFactory factory, ObjectScope scope) {
    std::lock_guard lock(mutex_);
    registrations_[key] = Registration{std::move(factory), scope, nullptr};
}

void DIContainer::removeKey(std::type_index key) {
    std::lock_guard lock(mutex_);
    registrations_.erase(key);
}

void DIContainer::removeAll() {
    std::lock_guard lock(mutex_);
    registrations_.clear();
}

bool DIContainer::hasKey(std::type_index key) const {
    std::lock_guard lock(mutex_);
    return registrations_.count(key) != 0;
}

std::size_t DIContainer::registrationCount() const {
    std::lock_guard lock(mutex_);
    return registrations_.size();
}

std::shared_ptr<void> DIContainer::resolveKey(std::type_index key, Resolver& resolver) {
    if (auto built = resolver.built_.find(key); built != resolver.built_.end())
        return built->second;
    if (std::find(resolver.building_.begin(), resolver.building_.end(), key) !=
        resolver.building_.end())
        return nullptr;

    // Copied out of the map so that the factory runs unlocked; it may resolve further keys, which
    // lock `mutex_` again.
    ErasedFactory factory;
    ObjectScope scope = ObjectScope::graph;
    {
        std::lock_guard lock(mutex_);
        auto found = registrations_.find(key);
        if (found == registrations_.end())
            return nullptr;
        if (found->second.kept)
            return found->second.kept;
        factory = found->second.factory;
        scope = found->second.scope;
    }

    resolver.building_.push_back(key);
    std::shared_ptr<void> object;
    if (scope == ObjectScope::container) {
        // Recursive, because a container-scoped factory may resolve another container-scoped key
        // on the same thread.
        std::lock_guard building(containerBuild_);
        {
            // Looks again, as another thread may have finished the object while this one waited
            // for `containerBuild_`.
            std::lock_guard lock(mutex_);
            auto found = registrations_.find(key);
            if (found != registrations_.end() && found->second.kept)
                object = found->second.kept;
        }
        if (!object) {
            object = factory(resolver);
            std::lock_guard lock(mutex_);
            auto found = registrations_.find(key);
            // If the key was removed during the build, the caller still gets the object but
            // nothing is kept.
            if (object && found != registrations_.end() && !found->second.kept)
                found->second.kept = object;
        }
    } else {
        object = factory(resolver);
    }
    resolver.building_.pop_back();
    // A null result is not recorded, so a later request in the same resolution runs the factory
    // again.
    if (object)
        resolver.built_[key] = object;
    return object;
}

} // namespace zephbpc
