#pragma once

#include "platform/objectstore/internal/SqlStatement.h"

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

struct sqlite3;

namespace platform::objectstore::internal {

// The SQL function that upper-cases a text by uppercasedText (NULL stays NULL).
inline constexpr const char* upperFunction = "objectstore_upper";

// One SQLite connection with a cache of prepared statements. Used by one thread at a time.
// Every failure throws SqlError.
class SqlConnection {
public:
    // Opens (with `create`, creating) the file; the caller has made sure of its mode.
    SqlConnection(const std::filesystem::path& file, bool create, bool readOnly = false);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    // Runs SQL text that takes no parameters (our own fixed statements only).
    void exec(const std::string& sql);

    // The cached statement for this SQL text, reset and ready for new bindings. A statement
    // must be stepped to its end (or reset) before the same text is asked for again.
    SqlStatement& statement(const std::string& sql);
    void clearStatements();

    std::int64_t changes() const;
    std::int64_t lastInsertRowid() const;
    void setLastInsertRowid(std::int64_t row);
    bool inTransaction() const;
    // Rolls back the open transaction, if one is, and ignores a failure: after an error SQLite
    // may have rolled back itself (a full disk does), and the caller reports the first error.
    void rollbackQuietly() noexcept;
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqlStatement>> statements_;
};

} // namespace platform::objectstore::internal
