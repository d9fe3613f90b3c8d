#include "platform/keychain/SecretStore.h"

#include "platform/log/Log.h"
#include "platform/posix/DynamicLibrary.h"

#include <optional>
#include <string>
// The search for items' paths and the removal by path are marked unstable; the library's own
// clear is built on them.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

namespace platform {

namespace {

// libsecret's functions, loaded with the library on first use: a program that never touches
// the keychain does not load libsecret, GLib and GIO.
struct SecretLibrary {
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_free) freePassword = nullptr;
    decltype(&::secret_service_get_sync) service = nullptr;
    decltype(&::secret_attributes_build) attributes = nullptr;
    decltype(&::secret_service_search_for_dbus_paths_sync) searchPaths = nullptr;
    decltype(&::secret_service_delete_item_dbus_path_sync) deletePath = nullptr;
    decltype(&::secret_error_get_quark) secretErrorQuark = nullptr;
    decltype(&::g_dbus_error_quark) dbusErrorQuark = nullptr;
    decltype(&::g_error_matches) errorMatches = nullptr;
    decltype(&::g_error_free) freeError = nullptr;
    decltype(&::g_hash_table_unref) freeAttributes = nullptr;
    decltype(&::g_strfreev) freePaths = nullptr;
    decltype(&::g_object_unref) release = nullptr;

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
            handle.resolve("secret_password_free", library.freePassword) &&
            handle.resolve("secret_service_get_sync", library.service) &&
            handle.resolve("secret_attributes_build", library.attributes) &&
            handle.resolve("secret_service_search_for_dbus_paths_sync", library.searchPaths) &&
            handle.resolve("secret_service_delete_item_dbus_path_sync", library.deletePath) &&
            handle.resolve("secret_error_get_quark", library.secretErrorQuark) &&
            handle.resolve("g_dbus_error_quark", library.dbusErrorQuark) &&
            handle.resolve("g_error_matches", library.errorMatches) &&
            handle.resolve("g_error_free", library.freeError) &&
            handle.resolve("g_hash_table_unref", library.freeAttributes) &&
            handle.resolve("g_strfreev", library.freePaths) &&
            handle.resolve("g_object_unref", library.release))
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

// The error of an item that is no longer there (removed meanwhile, by this program or another):
// the keyring's own "no such object", or a bus that finds nothing at the item's path.
bool isGone(const SecretLibrary& library, const GError* error) {
    const GQuark dbus = library.dbusErrorQuark();
    return library.errorMatches(error, library.secretErrorQuark(), SECRET_ERROR_NO_SUCH_OBJECT) ||
           library.errorMatches(error, dbus, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
           library.errorMatches(error, dbus, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           library.errorMatches(error, dbus, G_DBUS_ERROR_UNKNOWN_METHOD);
}

// Deletes the item at each path of a null-terminated list (none when null); an item already gone
// counts as deleted. False, with the failure logged, when one could not be deleted.
bool deleteItems(const SecretLibrary& library, SecretService* service, gchar** paths) {
    bool deleted = true;
    for (gchar** path = paths; path && *path; ++path) {
        GError* error = nullptr;
        library.deletePath(service, *path, nullptr, &error);
        if (error && isGone(library, error)) {
            library.freeError(error);
            continue;
        }
        deleted = deleted && !error;
        report(library, "remove", error);
    }
    return deleted;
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
    // The items are found, then deleted one by one. libsecret's own clear does the same but
    // completes twice when an item goes between its search and its delete (another removal of
    // the same item): a GLib critical, and the removal reported as failed.
    GError* error = nullptr;
    SecretService* service = library->service(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        report(*library, "remove", error);
        return false;
    }
    GHashTable* attributes =
        library->attributes(schema(), "application", application_.c_str(), "prefix",
                            prefix.c_str(), "key", key.c_str(), nullptr);
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    bool removed = library->searchPaths(service, schema(), attributes, nullptr, &unlocked, &locked,
                                        &error);
    report(*library, "remove", error);
    if (removed) { // nothing found is nothing to remove: a success, without a word
        const bool unlockedDeleted = deleteItems(*library, service, unlocked);
        const bool lockedDeleted = deleteItems(*library, service, locked);
        removed = unlockedDeleted && lockedDeleted;
    }
    library->freePaths(unlocked);
    library->freePaths(locked);
    library->freeAttributes(attributes);
    library->release(service);
    return removed;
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
