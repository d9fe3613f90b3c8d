/*
 * Holds the process-wide container and access token. The container does its own locking, so
 * `mutex_` covers only the token.
 */
#include "ZephBPC/api/DIManager.h"

#include "frameworks/ZephCore/AccessTokenModel.h"

namespace zephbpc {

DIManager& DIManager::shared() {
    // The registrations run inside the static's initialiser, so other threads wait for them and
    // never see a half-filled container.
    static DIManager* manager = [] {
        static DIManager instance;
        instance.registerDependencies();
        return &instance;
    }();
    return *manager;
}

std::shared_ptr<zephcore::AccessTokenModel> DIManager::auth() const {
    std::lock_guard lock(mutex_);
    return auth_;
}

void DIManager::setAuth(std::shared_ptr<zephcore::AccessTokenModel> token) {
    std::lock_guard lock(mutex_);
    auth_ = std::move(token);
}

ZephExceptionPtr DIManager::unresolvedError(std::int64_t code, std::string_view typeName) {
    return std::make_shared<ZephException>(
        code, zephExceptionDomain,
        platform::Error("DIManager", 0, "cannot build " + std::string(typeName)));
}

void DIManager::resetForTesting() {
    // Emptied first, so that keys only a test registered disappear too.
    dependencyContainer_.removeAll();
    registerDependencies();
    setAuth(nullptr);
}

} // namespace zephbpc
