#include "app/cloud/DocumentCache.h"

#include "app/cloud/DocumentWireFormat.h"
#include "platform/log/Log.h"
#include "platform/objectstore/internal/SqlConnection.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::objectstore::internal::SqlConnection;
using platform::objectstore::internal::SqlError;

namespace {

constexpr int schemaVersion = 1;

const char* const schema = R"(
CREATE TABLE IF NOT EXISTS targets (path TEXT PRIMARY KEY NOT NULL);
CREATE TABLE IF NOT EXISTS documents (
    target TEXT NOT NULL,
    name TEXT NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (target, name)
);
)";

// Creates the file (and tightens an existing one) to mode 0600 before SQLite opens it.
bool preparePrivateFile(const fs::path& file) {
    if (!platform::Paths::ensurePrivateDirectory(file.parent_path()))
        return false;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

// Brings a new or existing cache to the current schema; throws SqlError.
void prepareSchema(SqlConnection& connection) {
    auto& version = connection.statement("PRAGMA user_version");
    version.step();
    const auto current = version.int64(0);
    version.reset();
    if (current != 0 && current != schemaVersion)
        throw SqlError(0, "unknown cache version " + std::to_string(current));
    connection.exec("PRAGMA journal_mode = WAL");
    connection.exec(schema);
    connection.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
    // Reading every table proves the file is a database at all.
    connection.exec("SELECT count(*) FROM targets; SELECT count(*) FROM documents;");
}

std::unique_ptr<SqlConnection> openCache(const fs::path& file) {
    if (!preparePrivateFile(file))
        throw SqlError(0, "cannot create " + file.string());
    auto connection = std::make_unique<SqlConnection>(file, true);
    prepareSchema(*connection);
    return connection;
}

std::unique_ptr<SqlConnection> cacheInMemory() {
    auto connection = std::make_unique<SqlConnection>(":memory:", true);
    prepareSchema(*connection);
    return connection;
}

bool isStored(SqlConnection& connection, const std::string& target) {
    auto& known = connection.statement("SELECT 1 FROM targets WHERE path = ?1");
    known.bindText(1, target);
    const bool stored = known.step();
    known.reset();
    return stored;
}

} // namespace

DocumentCache::DocumentCache(fs::path file) : file_(std::move(file)) {
    open();
}

DocumentCache::~DocumentCache() = default;

void DocumentCache::open() {
    try {
        connection_ = openCache(file_);
    } catch (const SqlError& e) {
        // Only a cache: whatever keeps it from opening, the file is kept aside and a new one
        // started.
        startAfresh(e.what());
    }
}

void DocumentCache::startAfresh(const std::string& reason) {
    connection_.reset();
    if (platform::DamagedDatabase::moveAside(file_, "The cloud cache", reason)) {
        try {
            connection_ = openCache(file_);
            return;
        } catch (const SqlError& e) {
            platform::printLine("The cloud cache " + file_.string() +
                                " cannot be started afresh: " + e.what());
        }
    }
    try {
        connection_ = cacheInMemory();
        platform::printLine("The cloud cache is kept in memory until the program ends");
    } catch (const SqlError& e) {
        platform::printLine("DocumentCache: no cache: " + std::string(e.what()));
        connection_.reset();
    }
}

std::optional<std::vector<DocumentSnapshot>> DocumentCache::load(const DocumentPath& target) {
    if (!connection_)
        return std::nullopt;
    const std::string key = target.string();
    try {
        if (!isStored(*connection_, key))
            return std::nullopt;
        std::vector<DocumentSnapshot> documents;
        auto& rows =
            connection_->statement("SELECT body FROM documents WHERE target = ?1 ORDER BY name");
        rows.bindText(1, key);
        while (rows.step()) {
            auto document = DocumentWireFormat::decodeDocument(std::string_view(rows.text(0)));
            if (document.ok())
                documents.push_back(std::move(document).value());
        }
        return documents;
    } catch (const SqlError& e) {
        if (platform::DamagedDatabase::isDamage(e.code()))
            startAfresh(e.what()); // the fresh cache holds nothing for the target yet
        else
            platform::printLine("DocumentCache: cannot read " + key + ": " + e.what());
        return std::nullopt;
    }
}

template <class Body> bool DocumentCache::write(const char* what, Body body) {
    // Once more on a fresh cache when the first meets damage.
    for (const bool firstAttempt : {true, false}) {
        if (!connection_)
            return false;
        try {
            connection_->exec("BEGIN IMMEDIATE");
            const bool written = body(*connection_);
            connection_->exec("COMMIT");
            writeFailureSaid_ = false;
            return written;
        } catch (const SqlError& e) {
            connection_->rollbackQuietly();
            if (firstAttempt && platform::DamagedDatabase::isDamage(e.code())) {
                startAfresh(e.what());
                continue;
            }
            if (!writeFailureSaid_)
                platform::printLine("The cloud cache " + file_.string() + " cannot " + what + " (" +
                                    e.what() + "); it keeps what it had");
            writeFailureSaid_ = true;
            return false;
        }
    }
    return false;
}

namespace {

void store(SqlConnection& connection, const std::string& target,
           const std::vector<DocumentSnapshot>& documents) {
    auto& insert = connection.statement(
        "INSERT OR REPLACE INTO documents (target, name, body) VALUES (?1, ?2, ?3)");
    for (const auto& document : documents) {
        insert.reset();
        insert.bindText(1, target);
        insert.bindText(2, document.path.string());
        insert.bindText(3, platform::json::dump(DocumentWireFormat::encodeDocument(document)));
        insert.run();
    }
}

void markStored(SqlConnection& connection, const std::string& target) {
    auto& statement = connection.statement("INSERT OR IGNORE INTO targets (path) VALUES (?1)");
    statement.bindText(1, target);
    statement.run();
}

} // namespace

bool DocumentCache::replace(const DocumentPath& target,
                            const std::vector<DocumentSnapshot>& documents) {
    const std::string key = target.string();
    return write("store the snapshot", [&](SqlConnection& connection) {
        auto& clear = connection.statement("DELETE FROM documents WHERE target = ?1");
        clear.bindText(1, key);
        clear.run();
        store(connection, key, documents);
        markStored(connection, key);
        return true;
    });
}

bool DocumentCache::apply(const DocumentPath& target, const std::vector<DocumentSnapshot>& stored,
                          const std::vector<DocumentPath>& removed) {
    const std::string key = target.string();
    return write("store the changes", [&](SqlConnection& connection) {
        // Changes alone are no snapshot (the cache may have started afresh since the last one).
        if (!isStored(connection, key))
            return false;
        store(connection, key, stored);
        auto& erase = connection.statement("DELETE FROM documents WHERE target = ?1 AND name = ?2");
        for (const auto& path : removed) {
            erase.reset();
            erase.bindText(1, key);
            erase.bindText(2, path.string());
            erase.run();
        }
        return true;
    });
}
