/*
 * Passes each keychain call to a secret store along with the wrapper's prefix, and keeps one
 * mutex-guarded default store, built on first use, for wrappers given none.
 */
#include "platform/keychain/KeychainWrapper.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/keychain/TimeLimitedSecretStore.h"

#include <mutex>

namespace platform {

namespace {
std::mutex storeMutex;
std::shared_ptr<SecretStore> installedStore;
} // namespace

std::shared_ptr<SecretStore> KeychainWrapper::defaultStore() {
    std::lock_guard lock(storeMutex);
    // The keyring is never waited on for long: a call it does not answer fails (logged).
    if (!installedStore)
        installedStore = std::make_shared<TimeLimitedSecretStore>(
            std::make_shared<SecretServiceStore>(buildconfig::applicationBundleIdentifier),
            keyringTimeout);
    return installedStore;
}

void KeychainWrapper::setDefaultStore(std::shared_ptr<SecretStore> store) {
    std::lock_guard lock(storeMutex);
    // Null is allowed: the next defaultStore() call then builds the keyring store afresh.
    installedStore = std::move(store);
}

// The default is looked up once, here, so a later setDefaultStore() leaves existing wrappers on
// their old store, which they keep alive.
KeychainWrapper::KeychainWrapper(std::string prefix, std::shared_ptr<SecretStore> store)
    : prefix_(std::move(prefix)), store_(store ? std::move(store) : defaultStore()) {}

std::optional<std::string> KeychainWrapper::string(const std::string& key) const {
    // Prefix and key go as separate arguments, never joined here.
    return store_->get(prefix_, key);
}

bool KeychainWrapper::set(const std::string& value, const std::string& key) const {
    return store_->set(prefix_, key, value);
}

bool KeychainWrapper::removeObject(const std::string& key) const {
    return store_->remove(prefix_, key);
}

void KeychainWrapper::prefetch(const std::string& key) const {
    store_->prefetch(prefix_, key);
}

} // namespace platform
