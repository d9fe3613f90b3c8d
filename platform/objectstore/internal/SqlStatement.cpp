/*
 * Owns one compiled SQLite statement from preparation to finalization and turns failing result
 * codes into SqlError. A use runs in a fixed order: reset, bind parameters from 1, step, and read
 * columns from 0 while step() has returned true. The next step or reset ends access to the current
 * row.
 */
#include "platform/objectstore/internal/SqlStatement.h"

#include "platform/log/LogText.h"
#include "platform/objectstore/internal/SqlError.h"

#include <sqlite3.h>

namespace platform::objectstore::internal {

SqlStatement::SqlStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // The length is passed because a view need not end in a zero byte. No tail pointer is taken,
    // so just the first statement in the text is compiled. The persistent flag tells SQLite to
    // expect a long-lived statement.
    const int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        std::string message =
            platform::excerpt(sqlite3_errmsg(db_)) + " (in: " + std::string(sql) + ")";
        sqlite3_finalize(stmt_);
        throw SqlError(rc, message);
    }
}

SqlStatement::~SqlStatement() {
    sqlite3_finalize(stmt_);
}

// The result of sqlite3_reset is ignored because it repeats the error of the last step, which
// step() has already thrown.
SqlStatement& SqlStatement::reset() {
    // Bindings are kept: every use of a statement binds all of its parameters anew.
    sqlite3_reset(stmt_);
    return *this;
}

void SqlStatement::check(int rc) const {
    if (rc != SQLITE_OK)
        throw SqlError(rc, platform::excerpt(sqlite3_errmsg(db_)));
}

void SqlStatement::bindNull(int index) {
    check(sqlite3_bind_null(stmt_, index));
}

void SqlStatement::bindInt64(int index, std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, index, value));
}

void SqlStatement::bindDouble(int index, double value) {
    check(sqlite3_bind_double(stmt_, index, value));
}

void SqlStatement::bindText(int index, std::string_view value) {
    // SQLite copies the text, so the view may end before step(). A view whose data pointer is null
    // binds NULL, not an empty text.
    check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT,
                              SQLITE_UTF8));
}

bool SqlStatement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The message is copied before another call on the connection can replace it; the reset then
    // ends the failed run, so the statement does not stay active.
    const std::string message = platform::excerpt(sqlite3_errmsg(db_));
    sqlite3_reset(stmt_);
    throw SqlError(rc, message);
}

void SqlStatement::run() {
    while (step()) {
    }
}

int SqlStatement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

bool SqlStatement::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t SqlStatement::int64(int column) const {
    // SQLite converts as it reads: NULL gives 0, so ask isNull() first where the difference
    // matters.
    return sqlite3_column_int64(stmt_, column);
}

double SqlStatement::real(int column) const {
    return sqlite3_column_double(stmt_, column);
}

std::string SqlStatement::text(int column) const {
    // The text is fetched before its size, since fetching may convert the value and the size must
    // be that of the converted form. NULL becomes an empty string.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

int SqlStatement::type(int column) const {
    // Ask for the type before reading the column in another form; after a conversion SQLite leaves
    // it undefined.
    return sqlite3_column_type(stmt_, column);
}

} // namespace platform::objectstore::internal
