/*
 * Opens one SQLite connection and keeps its prepared statements in a map keyed by SQL text. The
 * constructor sets the flags, the lock wait and the upper-casing SQL function before a statement
 * can be prepared; statement() then prepares a text on first use and resets the same object on
 * later ones. The destructor ends the statements before the handle they belong to.
 */
#include "platform/objectstore/internal/SqlConnection.h"

#include "platform/objectstore/internal/SqlError.h"

#include "platform/log/LogText.h"
#include "platform/objectstore/TextCase.h"

#include <sqlite3.h>

namespace platform::objectstore::internal {

namespace {

void upper(sqlite3_context* context, int, sqlite3_value** arguments) {
    // Numbers, blobs and NULL go back unchanged, so the function can be applied to a column of
    // mixed types.
    if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
        sqlite3_result_value(context, arguments[0]);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const std::string upper = uppercasedText(
        std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
    // SQLITE_TRANSIENT makes SQLite copy the bytes; the local string is gone once this function
    // returns.
    sqlite3_result_text(context, upper.data(), static_cast<int>(upper.size()), SQLITE_TRANSIENT);
}

// SQLite's memory statistics take a process-wide lock around every allocation (thousands when
// the schema is read); nothing here reads them. Only possible before SQLite's first use in the
// process, so a later call changes nothing.
void turnOffMemoryStatistics() {
    static const bool once = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)once;
}

} // namespace

SqlConnection::SqlConnection(const std::filesystem::path& file, bool create, bool readOnly) {
    turnOffMemoryStatistics();
    // Without SQLite's own mutex, the one-thread-at-a-time rule is what protects the handle.
    // Result codes arrive in extended form, so a read error is 266 (SQLITE_IOERR_READ), not 10;
    // mask with 0xff before comparing with a primary code.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    flags |= readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (create && !readOnly)
        flags |= SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, and the message lives in it, so the text is
        // copied before closing. The close belongs here because the destructor does not run when a
        // constructor throws.
        const std::string message =
            db_ ? platform::excerpt(sqlite3_errmsg(db_)) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw SqlError(rc, message);
    }
    sqlite3_busy_timeout(db_, 10000);
    // The deterministic flag lets SQLite use the function in an index expression, so its result
    // must depend on the argument alone.
    sqlite3_create_function_v2(db_, upperFunction, 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &upper, nullptr, nullptr, nullptr);
}

SqlConnection::~SqlConnection() {
    // Members are destroyed only after this body, so without the clear the handle would be closed
    // while statements are still open on it.
    statements_.clear();
    sqlite3_close_v2(db_);
}

void SqlConnection::exec(const std::string& sql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        std::string message = platform::excerpt(error ? error : sqlite3_errmsg(db_));
        sqlite3_free(error);
        throw SqlError(rc, message);
    }
}

SqlStatement& SqlConnection::statement(const std::string& sql) {
    auto it = statements_.find(sql);
    // The map owns statements through pointers, so returned references survive its growth, but not
    // clearStatements().
    if (it == statements_.end())
        it = statements_.emplace(sql, std::make_unique<SqlStatement>(db_, sql)).first;
    return it->second->reset();
}

void SqlConnection::clearStatements() {
    statements_.clear();
}

std::int64_t SqlConnection::changes() const {
    return sqlite3_changes64(db_);
}

std::int64_t SqlConnection::lastInsertRowid() const {
    return sqlite3_last_insert_rowid(db_);
}

void SqlConnection::setLastInsertRowid(std::int64_t row) {
    sqlite3_set_last_insert_rowid(db_, row);
}

bool SqlConnection::inTransaction() const {
    // Autocommit is off between BEGIN and the COMMIT or ROLLBACK, so 0 means a transaction is
    // open.
    return sqlite3_get_autocommit(db_) == 0;
}

void SqlConnection::rollbackQuietly() noexcept {
    try {
        if (inTransaction())
            exec("ROLLBACK");
    } catch (...) {
    }
}

} // namespace platform::objectstore::internal
