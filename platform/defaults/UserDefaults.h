#pragma once

#include "platform/defaults/DefaultsValue.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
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
// A failed write never stops the program: the value is kept for the run (and written with the
// next write that succeeds), the failure printed and announced (notSavingNotification) once until
// every value kept reaches the file again, which is printed and announced too
// (savingAgainNotification).
// Damage found at any time (SQLite finds the file corrupt) moves the file aside as at open; the
// run then goes on in memory with the values it had, and the next start begins a fresh file.
//
// Typed reads follow the lenient conversions of the platform's defaults: an absent or
// unconvertible value reads as false, 0 or 0.0; text "YES"/"true" (any case) or a number other
// than zero reads as true; text holding a number reads as that number; a number reads as text.
// Reads of other kinds (data, arrays, dictionaries, dates) give nothing for another type.
class UserDefaults {
public:
    // Posted on the default notification centre, on the thread that met it, when values set in
    // this database stop reaching its file (a failed write, or damage found while the program
    // runs): the first time in a run, and again after each savingAgainNotification. The object is
    // the database (const UserDefaults*).
    static constexpr const char* notSavingNotification = "UserDefaultsNotSavingNotification";
    // Posted the same way when a write finds room again and every value kept for the run is in
    // the file (never after damage: those values stay in memory).
    // The two alternate, and each tells the state when it is posted: the last one posted agrees
    // with savesChanges(). A change that writes of other threads undid before it was told is not
    // posted.
    static constexpr const char* savingAgainNotification = "UserDefaultsSavingAgainNotification";

    // The application's own domain (the application bundle identifier), in its config folder.
    static UserDefaults& standard();
    // Forgets the standard database so the next call opens it anew (tests change XDG folders).
    static void resetStandardForTesting();

    // Opens (creating when missing) the database file and checks it. A damaged file is moved
    // aside (see DamagedDatabase) and a fresh, empty one takes its place. When no file can be
    // opened at all the values are kept in memory until the object goes, and the program goes on
    // (printed). A file of another user's, or one in another user's folder, is never opened
    // (anotherUsersPath).
    explicit UserDefaults(const std::filesystem::path& file);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static std::filesystem::path fileForDomain(const std::string& domain);

    std::optional<DefaultsValue> objectForKey(const std::string& key) const;
    // The value as this process last read or wrote it: no look at the file for a change another
    // process made (the next ordinary read takes that in), hence no file access. For values only
    // this program writes, read very often.
    std::optional<DefaultsValue> cachedObjectForKey(const std::string& key) const;
    std::optional<std::string> cachedStringForKey(const std::string& key) const;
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

    // Whether every value set in this run is in the file: false while a failed write waits to
    // be saved, and for the rest of the run once the values live in memory only.
    bool savesChanges() const;

    const std::filesystem::path& file() const { return file_; }
    // The file, or the outermost folder on its way, that belongs to another user and kept this
    // database from its file (Paths::anotherUsersOnTheWay): its values live in memory only.
    // Nothing when no such file or folder stood in the way.
    const std::optional<std::filesystem::path>& anotherUsersPath() const { return anotherUsers_; }

    // Runs in each write once its outcome is known, before it is announced (tests put another
    // write there); empty: nothing.
    void setBeforeAnnouncingForTesting(std::function<void()> hook);

private:
    struct OpenFailure {
        int code; // SQLite's result code
        std::string message;
    };
    // A value read as text, as stringForKey reads it.
    static std::optional<std::string> textOf(const std::optional<DefaultsValue>& value);
    // Opens and checks the file with its statements; on failure nothing stays open.
    std::optional<OpenFailure> open();
    void close() const;
    void refreshIfChangedLocked() const;
    // Writes (or, without a value, removes) one key; SQLite's result code.
    int storeLocked(const std::string& key, const std::optional<DefaultsValue>& value) const;
    void write(const std::string& key, std::optional<DefaultsValue> value);
    void saveUnsavedLocked();
    // A statement on the file failed with `code`: damage ends the file's use for the run; any
    // other failure leaves the file as it is. Printed and announced (damage, or `writing`) once
    // until the values are saved again.
    void failedLocked(int code, const std::string& action, bool writing) const;
    // Posts, when failedLocked or a write that saved everything again left something to
    // announce, the notice of the state the values are in now, unless the last notice told it.
    void announceIfNotSaving() const;

    std::filesystem::path file_;
    std::optional<std::filesystem::path> anotherUsers_;
    mutable std::mutex mutex_;
    // The file's connection; null once the values live in memory only. A read may find damage
    // and close it, hence mutable.
    mutable sqlite3* db_ = nullptr;
    mutable sqlite3_stmt* dataVersion_ = nullptr;
    mutable sqlite3_stmt* upsert_ = nullptr;
    mutable sqlite3_stmt* remove_ = nullptr;
    mutable std::int64_t loadedVersion_ = -1;
    mutable std::unordered_map<std::string, DefaultsValue> cache_;
    // Keys whose last write failed, with the value in force (none: removed); they stay over what
    // the file holds until a later write saves them.
    mutable std::map<std::string, std::optional<DefaultsValue>> unsaved_;
    mutable bool failurePrinted_ = false;
    mutable bool announced_ = false;
    mutable std::atomic<bool> announcePending_{false};
    // One notice at a time, so the last one posted tells the state last read. Recursive: an
    // observer may read or write these values inside the post.
    mutable std::recursive_mutex announcing_;
    mutable bool toldNotSaving_ = false;     // what the last notice said; guarded by announcing_
    std::function<void()> beforeAnnouncing_; // guarded by mutex_
};

} // namespace platform
