#include "platform/keychain/SecretStore.h"

#include "platform/log/Log.h"

#include <libsecret/secret.h>

namespace platform {

namespace {

const SecretSchema* schema() {
    static const SecretSchema s = {
        "com.velmora.Keychain",
        SECRET_SCHEMA_NONE,
        {
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"prefix", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// Logs the failure's text (never the secret) and frees the error.
void report(const char* operation, GError* error) {
    if (!error)
        return;
    platform::printLine(std::string("Keychain: ") + operation + " failed: " + error->message);
    g_error_free(error);
}

} // namespace

SecretServiceStore::SecretServiceStore(std::string application)
    : application_(std::move(application)) {}

std::optional<std::string> SecretServiceStore::get(const std::string& prefix,
                                                   const std::string& key) {
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                                  application_.c_str(), "prefix", prefix.c_str(),
                                                  "key", key.c_str(), nullptr);
    report("lookup", error);
    if (!password)
        return std::nullopt;
    std::string value(password);
    secret_password_free(password);
    return value;
}

bool SecretServiceStore::set(const std::string& prefix, const std::string& key,
                             const std::string& value) {
    GError* error = nullptr;
    const std::string label = application_ + " " + prefix + "." + key;
    const gboolean ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr, &error,
        "application", application_.c_str(), "prefix", prefix.c_str(), "key", key.c_str(), nullptr);
    report("store", error);
    return ok;
}

bool SecretServiceStore::remove(const std::string& prefix, const std::string& key) {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "application",
                                                        application_.c_str(), "prefix",
                                                        prefix.c_str(), "key", key.c_str(), nullptr);
    const bool failed = error != nullptr;
    report("remove", error);
    (void)removed; // removing an item that does not exist is not a failure
    return !failed;
}

std::optional<std::string> InMemorySecretStore::get(const std::string& prefix,
                                                    const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = items_.find({prefix, key});
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

bool InMemorySecretStore::set(const std::string& prefix, const std::string& key,
                              const std::string& value) {
    std::lock_guard lock(mutex_);
    items_[{prefix, key}] = value;
    return true;
}

bool InMemorySecretStore::remove(const std::string& prefix, const std::string& key) {
    std::lock_guard lock(mutex_);
    items_.erase({prefix, key});
    return true;
}

std::size_t InMemorySecretStore::size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
}

} // namespace platform
