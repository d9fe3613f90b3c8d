#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// Where secrets are kept: items addressed by a prefix and a key.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<std::string> get(const std::string& prefix, const std::string& key) = 0;
    virtual bool set(const std::string& prefix, const std::string& key, const std::string& value) = 0;
    virtual bool remove(const std::string& prefix, const std::string& key) = 0;
    // A hint that the item will be read soon; a store that reads slowly may read it ahead.
    virtual void prefetch(const std::string& /*prefix*/, const std::string& /*key*/) {}
};

// The desktop's Secret Service (over D-Bus, through libsecret). Items carry the attributes
// "application", "prefix" and "key"; nothing is ever written to a plain file.
class SecretServiceStore final : public SecretStore {
public:
    explicit SecretServiceStore(std::string application);
    std::optional<std::string> get(const std::string& prefix, const std::string& key) override;
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override;
    bool remove(const std::string& prefix, const std::string& key) override;

private:
    std::string application_;
};

// Secrets held in memory only, for unit tests.
class InMemorySecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& prefix, const std::string& key) override;
    bool set(const std::string& prefix, const std::string& key, const std::string& value) override;
    bool remove(const std::string& prefix, const std::string& key) override;
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
};

} // namespace platform
