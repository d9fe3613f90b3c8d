/*
 * Tells file damage from other SQLite failures, checks an open database, and renames a damaged
 * file out of the way. A problem reported by check() comes back as SQLITE_CORRUPT, which
 * isDamage() accepts, so both routes can lead to moveAside(). That one picks an unused name, moves
 * the database and then its companions, and prints the outcome.
 */
#include "platform/paths/DamagedDatabase.h"

#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sqlite3.h>
#include <stdio.h>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The suffixes SQLite adds to a database's path for its write-ahead log, shared memory and
// rollback journal. The name search and the move share this list, so they cover the same files.
constexpr const char* companions[] = {"-wal", "-shm", "-journal"};

std::string localTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool present(const fs::path& path) {
    std::error_code ignored;
    // The link itself is examined, not its target, so a dangling symbolic link still counts as
    // taking the name.
    return fs::exists(fs::symlink_status(path, ignored));
}

// A name beside `file` that neither it nor a companion of it takes yet.
fs::path freeName(const fs::path& file) {
    const std::string base = file.string() + ".damaged-" + localTimeStamp();
    // The stamp counts whole seconds, so a second move within the same second finds the base name
    // taken and gets "-2". Companion names are tested too, because rename would silently replace
    // an existing file.
    for (int attempt = 1;; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        bool taken = present(name);
        for (const char* suffix : companions)
            taken = taken || present(name + suffix);
        if (!taken)
            return name;
    }
}

bool moveFile(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

bool DamagedDatabase::isDamage(int sqliteResultCode) {
    // An extended code keeps its primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff gives 11, SQLITE_CORRUPT.
    const int primary = sqliteResultCode & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

int DamagedDatabase::check(sqlite3* db, std::string& problem) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    // When preparing fails, rc is neither SQLITE_ROW nor SQLITE_DONE, so the last branch below
    // reports that error with its own code.
    if (rc == SQLITE_OK)
        rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        problem = text ? text : "";
        rc = problem == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        // One line, for the line that says where the file went.
        std::replace(problem.begin(), problem.end(), '\n', ' ');
        problem = rc == SQLITE_OK ? std::string() : excerpt(problem);
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
        problem.clear();
    } else {
        problem = excerpt(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return rc;
}

std::optional<fs::path> DamagedDatabase::moveAside(const fs::path& file, std::string_view what,
                                                   std::string_view reason, std::string_view then) {
    const fs::path aside = freeName(file);
    // The database goes first: if this fails, nothing has moved and the companions still sit
    // beside their file.
    if (!moveFile(file, aside)) {
        printLine(std::string(what) + " " + file.string() + " cannot be used (" +
                  std::string(reason) + ") and could not be moved aside: " +
                  std::strerror(errno));
        return std::nullopt;
    }
    for (const char* suffix : companions) {
        const fs::path companion = file.string() + suffix;
        // Each companion keeps its suffix after the new name, so "x-wal" becomes the aside name
        // plus "-wal" and SQLite still finds the log when the damaged file is opened there.
        if (present(companion) && !moveFile(companion, aside.string() + suffix)) {
            // A companion left behind would be read with the fresh file.
            std::error_code ignored;
            fs::remove(companion, ignored);
        }
    }
    printLine(std::string(what) + " " + file.string() + " cannot be used (" + std::string(reason) +
              "): moved aside to " + aside.string() + "; " + std::string(then));
    return aside;
}

} // namespace platform
