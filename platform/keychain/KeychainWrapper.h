#pragma once

#include "platform/keychain/SecretStore.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// A keychain wrapper whose items all live under one key prefix ("UserPreferences",
// "AppPreferences", ...). Reads that fail give nothing; writes report whether they took.
class KeychainWrapper {
public:
    explicit KeychainWrapper(std::string prefix, std::shared_ptr<SecretStore> store = nullptr);

    std::optional<std::string> string(const std::string& key) const;
    bool set(const std::string& value, const std::string& key) const;
    bool removeObject(const std::string& key) const;
    // Reads the item ahead, off the caller's thread, when the store reads slowly.
    void prefetch(const std::string& key) const;

    const std::string& prefix() const { return prefix_; }

    // The longest wait on the keyring of the default store.
    static constexpr std::chrono::milliseconds keyringTimeout{3000};

    // The store that wrappers made without one use: the Secret Service by default, each call
    // limited to keyringTimeout (TimeLimitedSecretStore); tests install an in-memory store.
    static std::shared_ptr<SecretStore> defaultStore();
    static void setDefaultStore(std::shared_ptr<SecretStore> store);

private:
    std::string prefix_;
    std::shared_ptr<SecretStore> store_;
};

} // namespace platform
