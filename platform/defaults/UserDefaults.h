#pragma once

#include "platform/defaults/DefaultsValue.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// The user defaults database of one domain, kept in one SQLite file. Safe to use from any
// thread; every write reaches the file before it returns, so values survive a reopen and a
// killed process. Reads come from a cache that is reloaded whenever another connection (another
// process) changed the file.
//
// Typed reads follow the lenient conversions of the platform's defaults: an absent or
// unconvertible value reads as false, 0 or 0.0; text "YES"/"true" (any case) or a number other
// than zero reads as true; text holding a number reads as that number; a number reads as text.
// Reads of other kinds (data, arrays, dictionaries, dates) give nothing for another type.
class UserDefaults {
public:
    // The application's own domain (the application bundle identifier), in its config folder.
    static UserDefaults& standard();
    // Forgets the standard database so the next call opens it anew (tests change XDG folders).
    static void resetStandardForTesting();

    // Opens (creating when missing) the database file. A damaged file is moved aside (see
    // DamagedDatabase) and a fresh, empty one takes its place. When no file can be opened at all
    // the values are kept in memory until the object goes, and the program goes on (printed).
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static std::filesystem::path fileForDomain(const std::string& domain);

    std::optional<DefaultsValue> objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::optional<DefaultsArray> arrayForKey(const std::string& key) const;
    std::optional<DefaultsDictionary> dictionaryForKey(const std::string& key) const;
    // An array whose items are all text; nothing otherwise.
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

    void set(const std::string& key, DefaultsValue value);
    void removeObjectForKey(const std::string& key);

    std::vector<std::string> allKeys() const;

    const std::filesystem::path& file() const { return file_; }

private:
    struct OpenFailure {
        int code; // SQLite's result code
        std::string message;
    };
    // Opens the database at `location` (a path, or ":memory:") with its statements; on failure
    // nothing stays open.
    std::optional<OpenFailure> open(const char* location);
    void close();
    void refreshIfChangedLocked() const;
    void loadLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* dataVersion_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* remove_ = nullptr;
    mutable std::int64_t loadedVersion_ = -1;
    mutable std::unordered_map<std::string, DefaultsValue> cache_;
};

} // namespace platform
