/*
 * Holds an SQLite write lock through an open BEGIN IMMEDIATE transaction that writes nothing and
 * is rolled back on release.
 */
#include "tests/support/WriteLock.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace testsupport {

WriteLock::WriteLock(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        // Waits up to 10 seconds for another writer to finish before giving up.
        sqlite3_busy_timeout(db_, 10000);
        held_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (!held_) {
        // Copied before the close, which ends the life of SQLite's own message. The destructor
        // does not run when a constructor throws, so the handle is closed here.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close_v2(db_);
        throw std::runtime_error("cannot lock " + file.string() + ": " + message);
    }
}

WriteLock::~WriteLock() {
    release();
    sqlite3_close_v2(db_);
}

void WriteLock::release() {
    // Clearing the flag first makes a second release, such as the destructor's, do nothing.
    if (std::exchange(held_, false))
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace testsupport
