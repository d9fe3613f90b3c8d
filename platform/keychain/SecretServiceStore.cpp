#include "platform/keychain/SecretStore.h"

#include "platform/log/Log.h"
#include "platform/posix/DynamicLibrary.h"

#include <optional>
#include <string>
#include <libsecret/secret.h>

namespace platform {

namespace {

// libsecret's functions, loaded with the library on first use: a program that never touches
// the keychain does not load libsecret, GLib and GIO.
struct SecretLibrary {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) freePassword = nullptr;
    decltype(&::g_error_free) freeError = nullptr;

    // Nothing (logged once) when the library cannot be loaded.
    static const SecretLibrary* get() {
        static const std::optional<SecretLibrary> library = load();
        return library ? &*library : nullptr;
    }

private:
    static std::optional<SecretLibrary> load() {
        const DynamicLibrary handle("libsecret-1.so.0");
        SecretLibrary library;
        if (handle.resolve("secret_password_lookup_sync", library.lookup) &&
            handle.resolve("secret_password_store_sync", library.store) &&
            handle.resolve("secret_password_clear_sync", library.clear) &&
            handle.resolve("secret_password_free", library.freePassword) &&
            handle.resolve("g_error_free", library.freeError))
            return library;
        platform::printLine("Keychain: cannot load libsecret: " + handle.error());
        return std::nullopt;
    }
};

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
void report(const SecretLibrary& library, const char* operation, GError* error) {
    if (!error)
        return;
    platform::printLine(std::string("Keychain: ") + operation + " failed: " + error->message);
    library.freeError(error);
}

} // namespace

SecretServiceStore::SecretServiceStore(std::string application)
    : application_(std::move(application)) {}

std::optional<std::string> SecretServiceStore::get(const std::string& prefix,
                                                   const std::string& key) {
    const SecretLibrary* library = SecretLibrary::get();
    if (!library)
        return std::nullopt;
    GError* error = nullptr;
    gchar* password = library->lookup(schema(), nullptr, &error, "application",
                                      application_.c_str(), "prefix", prefix.c_str(), "key",
                                      key.c_str(), nullptr);
    report(*library, "lookup", error);
    if (!password)
        return std::nullopt;
    std::string value(password);
    library->freePassword(password);
    return value;
}

bool SecretServiceStore::set(const std::string& prefix, const std::string& key,
                             const std::string& value) {
    const SecretLibrary* library = SecretLibrary::get();
    if (!library)
        return false;
    GError* error = nullptr;
    const std::string label = application_ + " " + prefix + "." + key;
    const gboolean ok = library->store(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                       value.c_str(), nullptr, &error, "application",
                                       application_.c_str(), "prefix", prefix.c_str(), "key",
                                       key.c_str(), nullptr);
    report(*library, "store", error);
    return ok;
}

bool SecretServiceStore::remove(const std::string& prefix, const std::string& key) {
    const SecretLibrary* library = SecretLibrary::get();
    if (!library)
        return false;
    GError* error = nullptr;
    const gboolean removed =
        library->clear(schema(), nullptr, &error, "application", application_.c_str(), "prefix",
                       prefix.c_str(), "key", key.c_str(), nullptr);
    const bool failed = error != nullptr;
    report(*library, "remove", error);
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
