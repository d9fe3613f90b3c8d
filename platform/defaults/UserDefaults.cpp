/*
 * Keeps settings in an SQLite table, with a memory cache that answers the reads. Reads and writes
 * first compare the file's change counter and reload the cache if another connection has
 * committed; the cached reads skip this after the first load. A write goes to the file and then to
 * the cache, and a value the file refuses waits in unsaved_ for the next write that succeeds. Once
 * db_ is null, the cache alone holds the settings. The connection, cache and unsaved values are
 * guarded by mutex_, while notices are posted only after it is released.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/defaults/DefaultsCoding.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Guards creation and reset of the shared instance, not the use of its values.
std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardDefaults;

// Text to Boolean as the platform's text types read it: leading white space, an optional
// sign and zeros are skipped; "Y", "y", "T", "t" or a digit 1-9 then means true.
bool textBool(const std::string& s) {
    std::size_t i = 0;
    // For " +05" the space, sign and zero are passed over and the 5 gives true; "000" runs to the
    // end and gives false. The cast is needed because isspace is undefined for negative char
    // values.
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    while (i < s.size() && s[i] == '0')
        ++i;
    if (i >= s.size())
        return false;
    const char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Reads the leading number and ignores what follows: "2.5kg" gives 2.5. Text without a number, and
// text that reads as infinite or NaN, such as "1e999", gives 0.
double textDouble(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    return end == begin || !std::isfinite(d) ? 0.0 : d;
}

// Reads leading decimal digits, so "12.9" gives 12 and "abc" gives 0. Beyond 64 bits strtoll
// returns the nearest limit.
std::int64_t textInteger(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin)
        return 0;
    return v;
}

// Cuts toward zero, so -2.9 gives -2. The limits are tested first because casting an out-of-range
// double is undefined. The constant is 2^63, as INT64_MAX itself has no exact double.
std::int64_t realToInteger(double d) {
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return INT64_MAX;
    if (d <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

// 0.1 matches at one digit, while 1/3 needs sixteen. Seventeen digits identify any finite double,
// so only NaN, which never equals itself, falls through to the first buffer.
std::string realToText(double d) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", d);
    // Prefer the shortest form that reads back the same.
    for (int precision = 1; precision <= 17; ++precision) {
        char shortest[32];
        std::snprintf(shortest, sizeof shortest, "%.*g", precision, d);
        if (std::strtod(shortest, nullptr) == d)
            return shortest;
    }
    return buffer;
}

} // namespace

// The instance is built while the mutex is held, so two first callers cannot both open the file.
// The reference stays valid until resetStandardForTesting.
UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardDefaults)
        standardDefaults = std::make_unique<UserDefaults>(
            fileForDomain(buildconfig::applicationBundleIdentifier));
    return *standardDefaults;
}

// References obtained earlier from standard() dangle after this call.
void UserDefaults::resetStandardForTesting() {
    std::lock_guard lock(standardMutex);
    standardDefaults.reset();
}

std::filesystem::path UserDefaults::fileForDomain(const std::string& domain) {
    return Paths::applicationConfigDir() / (domain + ".defaults.sqlite");
}

namespace {
constexpr const char* databaseName = "The settings database";
constexpr const char* inMemory = "settings are kept until the program ends, not saved";
} // namespace

UserDefaults::UserDefaults(const std::filesystem::path& file)
    : file_(file), anotherUsers_(Paths::anotherUsersOnTheWay(file)) {
    // The folder is not created or altered when something on the way belongs to another user;
    // open() then refuses before touching SQLite.
    if (file_.has_parent_path() && !anotherUsers_)
        Paths::ensurePrivateDirectory(file_.parent_path());
    auto failure = open();
    // The second attempt is made only for damage, and only if the file was really moved; any other
    // failure leaves it in place and goes straight to memory.
    if (failure && DamagedDatabase::isDamage(failure->code) &&
        DamagedDatabase::moveAside(file_, databaseName, failure->message))
        failure = open();
    if (!failure)
        return;
    // Never a reason to stop the program: the settings live in memory until it ends.
    printLine(std::string(databaseName) + " " + file_.string() + " cannot be opened (" +
              failure->message + "); " + inMemory);
    failurePrinted_ = true;
    announced_ = true; // savesChanges() says so to whoever asks
    toldNotSaving_ = true;
}

// Each step runs only while rc is still SQLITE_OK, so the first failure skips the rest and reaches
// the clean-up at the end. Success means the connection and all three statements are ready.
std::optional<UserDefaults::OpenFailure> UserDefaults::open() {
    // Another user's settings are neither taken for this user's nor changed (root could), nor is a
    // file made in another user's folder.
    if (anotherUsers_) {
        struct stat status {};
        ::lstat(anotherUsers_->c_str(), &status);
        return OpenFailure{SQLITE_PERM, (*anotherUsers_ == file_ ? "it" : anotherUsers_->string()) +
                                            " belongs to another user (uid " +
                                            std::to_string(status.st_uid) + ")"};
    }
    // A file made now holds nothing yet: it is set up without waiting for the disk (cut short, it
    // is at worst a damaged empty file, which the next open moves aside).
    struct stat existing {};
    // A missing file and one of zero length both count as new.
    const bool made = ::lstat(file_.c_str(), &existing) != 0 || existing.st_size == 0;
    // The mask belongs to the whole process, so it is narrowed for the open call alone and then
    // put back.
    const mode_t previous = ::umask(0077); // the file is the user's alone
    // NOMUTEX leaves the connection without locking of its own; once the object is in use, mutex_
    // must be held around every use of db_ and its statements.
    int rc = sqlite3_open_v2(file_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    ::umask(previous);
    std::string problem;
    if (rc == SQLITE_OK) {
        // A lock held by another process is waited for up to five seconds before SQLite reports
        // busy.
        sqlite3_busy_timeout(db_, 5000);
        // Damage inside the file shows here rather than at the first write that meets it.
        rc = DamagedDatabase::check(db_, problem);
    }
    // The order matters: syncing is off only while a new file is set up, and NORMAL is restored
    // last. In WAL mode NORMAL does not sync at each commit: a killed process loses nothing, but a
    // power cut may cost the latest writes.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db_,
                          (std::string(made ? "PRAGMA synchronous=OFF;" : "") +
                           "PRAGMA journal_mode=WAL;"
                           "CREATE TABLE IF NOT EXISTS defaults("
                           "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                           "PRAGMA synchronous=NORMAL")
                              .c_str(),
                          nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &dataVersion_, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db_,
                                "INSERT INTO defaults(key, value) VALUES(?1, ?2) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                -1, &upsert_, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db_, "DELETE FROM defaults WHERE key = ?1", -1, &remove_,
                                nullptr);
    if (rc == SQLITE_OK)
        return std::nullopt;
    // The text must be fetched before close() drops the connection. db_ can be null here if SQLite
    // could not even allocate it, hence the fallback to the code's general text.
    if (problem.empty())
        problem = db_ ? excerpt(sqlite3_errmsg(db_)) : sqlite3_errstr(rc);
    OpenFailure failure{rc, problem};
    close();
    return failure;
}

// Statements go first, because sqlite3_close refuses while any are left. Each pointer is nulled as
// it is released, and SQLite ignores null, so the destructor may call this again after damage has
// closed the file. It is const because reads can find damage too.
void UserDefaults::close() const {
    sqlite3_finalize(std::exchange(dataVersion_, nullptr));
    sqlite3_finalize(std::exchange(upsert_, nullptr));
    sqlite3_finalize(std::exchange(remove_, nullptr));
    sqlite3_close(std::exchange(db_, nullptr));
}

UserDefaults::~UserDefaults() {
    close();
}

// Needs mutex_ held. data_version changes when another connection commits, not for this one's own
// writes, which is why write() updates the cache itself.
void UserDefaults::refreshIfChangedLocked() const {
    if (!db_)
        return;
    // The version is read before the rows: a commit landing in between shows as a new version next
    // time and merely causes one more reload, whereas the other order could miss it. The fallback
    // -2 differs from the initial -1, so a first load is still tried.
    std::int64_t version = -2;
    if (sqlite3_step(dataVersion_) == SQLITE_ROW)
        version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    if (version == loadedVersion_)
        return;
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM defaults", -1, &select, nullptr);
    std::unordered_map<std::string, DefaultsValue> loaded;
    while (rc == SQLITE_OK && (rc = sqlite3_step(select)) == SQLITE_ROW) {
        // Set back so that the loop goes on; it ends with SQLITE_DONE after the last row, or with
        // the error that stopped it.
        rc = SQLITE_OK;
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        if (!key || !text)
            continue;
        // A value that no longer decodes reads as absent; it stays in the file untouched.
        if (auto value = decodeDefaultsValue(text))
            loaded.emplace(key, std::move(*value));
    }
    // Must come before failedLocked, which may close the connection and cannot do so with a
    // statement left. On failure loadedVersion_ also stays as it was, so the next read tries
    // again.
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        // The values read before stay in force.
        failedLocked(rc, "be read", false);
        return;
    }
    // Lays the values the file refused over the fresh rows. If the file holds a=1 and writing a=2
    // failed, a reload for another key still reads a as 2; a failed removal stays removed.
    for (const auto& [key, value] : unsaved_) {
        if (value)
            loaded.insert_or_assign(key, *value);
        else
            loaded.erase(key);
    }
    cache_ = std::move(loaded);
    loadedVersion_ = version;
}

// Needs mutex_ held and db_ open. Success is SQLITE_DONE, not SQLITE_OK, and each call commits on
// its own.
int UserDefaults::storeLocked(const std::string& key,
                              const std::optional<DefaultsValue>& value) const {
    sqlite3_stmt* statement = value ? upsert_ : remove_;
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (value) {
        const std::string text = encodeDefaultsValue(*value);
        // SQLITE_TRANSIENT makes SQLite copy the bytes; text is gone by the time the statement
        // runs.
        sqlite3_bind_text(statement, 2, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return rc;
}

// Needs mutex_ held and db_ open on entry. After damage db_ is null on return, so callers must
// test it again before using the file or queueing a value.
void UserDefaults::failedLocked(int code, const std::string& action, bool writing) const {
    // Taken first, as closing the connection discards the message.
    const std::string reason = excerpt(sqlite3_errmsg(db_));
    const bool damage = DamagedDatabase::isDamage(code);
    if (damage) {
        close();
        DamagedDatabase::moveAside(file_, databaseName, reason, inMemory);
        unsaved_.clear(); // the cache holds every value now
    } else if (!failurePrinted_) {
        // The file is not damaged: it stays as it is, and later writes try it again.
        printLine(std::string(databaseName) + " " + file_.string() + " cannot " + action + " (" +
                  reason + "); settings that cannot be saved are kept until the program ends");
        failurePrinted_ = true;
    }
    // A read failure without damage leaves announced_ alone, so it cannot use up the notice for a
    // later failed write. Of two failed writes in a row, only the first raises announcePending_.
    if ((damage || writing) && !std::exchange(announced_, true))
        announcePending_ = true;
}

// Call without mutex_ held: savesChanges() locks it, and observers may read or write settings. The
// lock order is announcing_ first, then mutex_. The unlocked test at the top keeps ordinary calls
// cheap.
void UserDefaults::announceIfNotSaving() const {
    if (!announcePending_)
        return;
    // Writes of other threads may have changed the state since this one's outcome (a failure
    // after a save, told together): the state now decides, read after the flag is taken, so the
    // last notice posted tells the last state.
    std::lock_guard announcing(announcing_);
    // Tested again under the lock, since another thread may have posted the notice while this one
    // waited.
    if (!announcePending_.exchange(false))
        return;
    const bool notSaving = !savesChanges();
    // If a write failed and another saved everything before this point, the state equals the one
    // last told and nothing is posted.
    if (std::exchange(toldNotSaving_, notSaving) == notSaving)
        return;
    NotificationCenter::defaultCenter().post(
        notSaving ? notSavingNotification : savingAgainNotification, this);
}

// The value ends up in the cache whatever the file does, so this run reads back what it set. An
// empty value means removal.
void UserDefaults::write(const std::string& key, std::optional<DefaultsValue> value) {
    std::function<void()> beforeAnnouncing;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock but run after its release, so the hook can itself write.
        beforeAnnouncing = beforeAnnouncing_;
        // Takes in other processes' changes first. It may also find damage and close the file,
        // hence the test of db_ after it.
        refreshIfChangedLocked();
        if (db_) {
            const int rc = storeLocked(key, value);
            if (rc == SQLITE_DONE) {
                // Drops an older refused value of this key before the queue is flushed; otherwise
                // that stale value would be written over the new one.
                unsaved_.erase(key);
                saveUnsavedLocked();
                // Every value of the run is in the file again: a later failure is told anew.
                if (db_ && unsaved_.empty() && std::exchange(announced_, false)) {
                    printLine(std::string(databaseName) + " " + file_.string() +
                              " saves settings again");
                    failurePrinted_ = false;
                    announcePending_ = true;
                }
            } else {
                failedLocked(rc, "be written", true);
                // After damage nothing is queued, because no file is left to retry; the cache
                // alone keeps the value.
                if (db_)
                    unsaved_.insert_or_assign(key, value);
            }
        }
        if (value)
            cache_.insert_or_assign(key, std::move(*value));
        else
            cache_.erase(key);
    }
    if (beforeAnnouncing)
        beforeAnnouncing();
    announceIfNotSaving();
}

void UserDefaults::setBeforeAnnouncingForTesting(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    beforeAnnouncing_ = std::move(hook);
}

// Flushes in key order and stops at the first failure, leaving the rest queued; entries already
// written stay written. An entry is erased only once stored. On damage failedLocked empties the
// map, so first must not be used after that call.
void UserDefaults::saveUnsavedLocked() {
    while (db_ && !unsaved_.empty()) {
        const auto first = unsaved_.begin();
        const int rc = storeLocked(first->first, first->second);
        if (rc != SQLITE_DONE) {
            failedLocked(rc, "be written", true);
            return;
        }
        unsaved_.erase(first);
    }
}

bool UserDefaults::savesChanges() const {
    std::lock_guard lock(mutex_);
    // Both tests are needed: after damage the queue is empty although nothing reaches a file.
    return db_ && unsaved_.empty();
}

std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    std::optional<DefaultsValue> found;
    {
        std::lock_guard lock(mutex_);
        refreshIfChangedLocked();
        if (auto it = cache_.find(key); it != cache_.end())
            found = it->second;
    }
    // Reads announce too, since the refresh may have come upon damage.
    announceIfNotSaving();
    return found;
}

std::optional<DefaultsValue> UserDefaults::cachedObjectForKey(const std::string& key) const {
    std::optional<DefaultsValue> found;
    {
        std::lock_guard lock(mutex_);
        // Only the first use loads from the file; a failed load leaves -1 and is tried again at
        // the next call. Without a file the refresh returns at once.
        if (loadedVersion_ == -1) // never read
            refreshIfChangedLocked();
        if (auto it = cache_.find(key); it != cache_.end())
            found = it->second;
    }
    announceIfNotSaving();
    return found;
}

// Numbers other than zero are true and text goes through textBool; dates, data and containers give
// false.
bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v)
        return false;
    if (auto b = v->get<bool>())
        return *b;
    if (auto i = v->get<std::int64_t>())
        return *i != 0;
    if (auto d = v->get<double>())
        return *d != 0.0;
    if (auto s = v->get<std::string>())
        return textBool(*s);
    return false;
}

// Real 2.9 and text "2.9" both give 2; reals beyond the 64-bit range give the nearest limit.
std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v)
        return 0;
    if (auto b = v->get<bool>())
        return *b ? 1 : 0;
    if (auto i = v->get<std::int64_t>())
        return *i;
    if (auto d = v->get<double>())
        return realToInteger(*d);
    if (auto s = v->get<std::string>())
        return textInteger(*s);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v)
        return 0.0;
    if (auto b = v->get<bool>())
        return *b ? 1.0 : 0.0;
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    if (auto i = v->get<std::int64_t>())
        return static_cast<double>(*i);
    if (auto d = v->get<double>())
        return *d;
    if (auto s = v->get<std::string>())
        return textDouble(*s);
    return 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    return textOf(objectForKey(key));
}

std::optional<std::string> UserDefaults::cachedStringForKey(const std::string& key) const {
    return textOf(cachedObjectForKey(key));
}

// A Boolean reads as "1" or "0", which textBool and textInteger understand again. Dates, data and
// containers have no text form here.
std::optional<std::string> UserDefaults::textOf(const std::optional<DefaultsValue>& v) {
    if (!v)
        return std::nullopt;
    if (auto s = v->get<std::string>())
        return *s;
    if (auto b = v->get<bool>())
        return std::string(*b ? "1" : "0");
    if (auto i = v->get<std::int64_t>())
        return std::to_string(*i);
    if (auto d = v->get<double>())
        return realToText(*d);
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v)
        if (auto d = v->get<Data>())
            return *d;
    return std::nullopt;
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v)
        if (auto d = v->get<Date>())
            return *d;
    return std::nullopt;
}

std::optional<DefaultsArray> UserDefaults::arrayForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v)
        if (auto a = v->get<DefaultsArray>())
            return *a;
    return std::nullopt;
}

std::optional<DefaultsDictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (v)
        if (auto d = v->get<DefaultsDictionary>())
            return *d;
    return std::nullopt;
}

std::optional<std::vector<std::string>>
UserDefaults::stringArrayForKey(const std::string& key) const {
    auto array = arrayForKey(key);
    if (!array)
        return std::nullopt;
    std::vector<std::string> texts;
    for (const auto& item : *array) {
        const auto* text = item.get<std::string>();
        // One item of another type voids the whole result; unlike stringForKey, numbers are not
        // converted. An empty array gives an empty list, not nothing.
        if (!text)
            return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

void UserDefaults::set(const std::string& key, DefaultsValue value) {
    write(key, std::move(value));
}

// Goes through the same path as set(), so a failed removal is queued and retried too. Removing an
// absent key succeeds.
void UserDefaults::removeObjectForKey(const std::string& key) {
    write(key, std::nullopt);
}

// The order is that of the hash map, so it is unspecified. Unsaved values are included, while rows
// that do not decode are left out.
std::vector<std::string> UserDefaults::allKeys() const {
    std::vector<std::string> keys;
    {
        std::lock_guard lock(mutex_);
        refreshIfChangedLocked();
        keys.reserve(cache_.size());
        for (const auto& [key, value] : cache_)
            keys.push_back(key);
    }
    announceIfNotSaving();
    return keys;
}

} // namespace platform
