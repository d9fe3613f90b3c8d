#include "platform/defaults/UserDefaults.h"

#include "platform/bundle/BuildConfig.h"
#include "platform/defaults/DefaultsCoding.h"
#include "platform/log/Log.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace platform {

namespace {

std::mutex standardMutex;
std::unique_ptr<UserDefaults> standardDefaults;

// Text to Boolean as the platform's text types read it: leading white space, an optional
// sign and zeros are skipped; "Y", "y", "T", "t" or a digit 1-9 then means true.
bool textBool(const std::string& s) {
    std::size_t i = 0;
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

double textDouble(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    return end == begin || !std::isfinite(d) ? 0.0 : d;
}

std::int64_t textInteger(const std::string& s) {
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(begin, &end, 10);
    if (end == begin)
        return 0;
    return v;
}

std::int64_t realToInteger(double d) {
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2233720368547758e18)
        return INT64_MAX;
    if (d <= -9.2233720368547758e18)
        return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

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

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    if (!standardDefaults)
        standardDefaults = std::make_unique<UserDefaults>(
            fileForDomain(buildconfig::applicationBundleIdentifier));
    return *standardDefaults;
}

void UserDefaults::resetStandardForTesting() {
    std::lock_guard lock(standardMutex);
    standardDefaults.reset();
}

std::filesystem::path UserDefaults::fileForDomain(const std::string& domain) {
    return Paths::applicationConfigDir() / (domain + ".defaults.sqlite");
}

UserDefaults::UserDefaults(const std::filesystem::path& file) : file_(file) {
    if (file_.has_parent_path())
        Paths::ensurePrivateDirectory(file_.parent_path());
    auto failure = open(file_.c_str());
    if (failure && DamagedDatabase::isDamage(failure->code) &&
        DamagedDatabase::moveAside(file_, "The settings database", failure->message))
        failure = open(file_.c_str());
    if (!failure)
        return;
    // Never a reason to stop the program: the settings live in memory until it ends.
    printLine("The settings database " + file_.string() + " cannot be opened (" +
              failure->message + "); settings are kept until the program ends, not saved");
    if (auto memory = open(":memory:"))
        throw std::runtime_error("user defaults: cannot open a database in memory: " +
                                 memory->message);
}

std::optional<UserDefaults::OpenFailure> UserDefaults::open(const char* location) {
    const mode_t previous = ::umask(0077); // the file is the user's alone
    int rc = sqlite3_open_v2(location, &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    ::umask(previous);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db_, 5000);
        rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                               "CREATE TABLE IF NOT EXISTS defaults("
                               "key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
                          nullptr, nullptr, nullptr);
    }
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
    OpenFailure failure{rc, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc)};
    close();
    return failure;
}

void UserDefaults::close() {
    sqlite3_finalize(std::exchange(dataVersion_, nullptr));
    sqlite3_finalize(std::exchange(upsert_, nullptr));
    sqlite3_finalize(std::exchange(remove_, nullptr));
    sqlite3_close(std::exchange(db_, nullptr));
}

UserDefaults::~UserDefaults() {
    close();
}

void UserDefaults::loadLocked() const {
    cache_.clear();
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, value FROM defaults", -1, &select, nullptr) !=
        SQLITE_OK)
        return;
    while (sqlite3_step(select) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
        if (!key || !text)
            continue;
        // A value that no longer decodes reads as absent; it stays in the file untouched.
        if (auto value = decodeDefaultsValue(text))
            cache_.emplace(key, std::move(*value));
    }
    sqlite3_finalize(select);
}

void UserDefaults::refreshIfChangedLocked() const {
    std::int64_t version = -2;
    if (sqlite3_step(dataVersion_) == SQLITE_ROW)
        version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    if (version != loadedVersion_) {
        loadLocked();
        loadedVersion_ = version;
    }
}

std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    auto it = cache_.find(key);
    if (it == cache_.end())
        return std::nullopt;
    return it->second;
}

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
    if (auto i = v->get<std::int64_t>())
        return static_cast<double>(*i);
    if (auto d = v->get<double>())
        return *d;
    if (auto s = v->get<std::string>())
        return textDouble(*s);
    return 0.0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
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
        if (!text)
            return std::nullopt;
        texts.push_back(*text);
    }
    return texts;
}

void UserDefaults::set(const std::string& key, DefaultsValue value) {
    const std::string text = encodeDefaultsValue(value);
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(upsert_, 2, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("user defaults: cannot write " + key + ": " + sqlite3_errmsg(db_));
    cache_[key] = std::move(value);
}

void UserDefaults::removeObjectForKey(const std::string& key) {
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    sqlite3_bind_text(remove_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(remove_);
    sqlite3_reset(remove_);
    sqlite3_clear_bindings(remove_);
    if (rc != SQLITE_DONE)
        throw std::runtime_error("user defaults: cannot remove " + key + ": " +
                                 sqlite3_errmsg(db_));
    cache_.erase(key);
}

std::vector<std::string> UserDefaults::allKeys() const {
    std::lock_guard lock(mutex_);
    refreshIfChangedLocked();
    std::vector<std::string> keys;
    keys.reserve(cache_.size());
    for (const auto& [key, value] : cache_)
        keys.push_back(key);
    return keys;
}

} // namespace platform
