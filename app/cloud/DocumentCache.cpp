/*
 * Keeps the documents of cloud listeners in SQLite, so that a later start can replay them. A
 * target gets a row in `targets` once a whole snapshot is stored; changes alone are accepted only
 * after that. Opening a target reads its documents and marks it in use, replace and apply update
 * it, and close stores the rest and can mark a clean end. Reads of documents go through read,
 * changes through write, which wraps them in one transaction. Both swap a damaged file for a fresh
 * cache, falling back to memory and then to no connection at all.
 */
#include "app/cloud/DocumentCache.h"

#include "app/cloud/DocumentWireFormat.h"
#include "platform/log/Log.h"
#include "platform/objectstore/internal/SqlConnection.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/paths/DamagedDatabase.h"
#include "platform/paths/Paths.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::objectstore::internal::SqlConnection;
using platform::objectstore::internal::SqlError;

namespace {

// Stored in the file as user_version. A change to the tables needs a higher number here and a step
// in prepareSchema for files of the earlier versions.
constexpr int schemaVersion = 2;

// A target is stored with its listener's state: ended_cleanly is 0 from its start until it ended
// with all it delivered written.
const char* const schema = R"(
CREATE TABLE IF NOT EXISTS targets (
    path TEXT PRIMARY KEY NOT NULL,
    ended_cleanly INTEGER NOT NULL DEFAULT 0
);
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
    // Without O_TRUNC an existing cache keeps its content, and a new empty file is a valid empty
    // database to SQLite. The mode given to open applies only to a file it creates, hence the
    // fchmod. The descriptor is closed before SQLite opens the file, because closing one drops the
    // process's POSIX locks on it.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0600);
    ::close(fd);
    return true;
}

// Brings a new or existing cache to the current schema; throws SqlError.
void prepareSchema(SqlConnection& connection) {
    // SQLite reports 0 for a database whose user_version was never set, so 0 stands for a new
    // file.
    auto& version = connection.statement("PRAGMA user_version");
    version.step();
    const auto current = version.int64(0);
    version.reset();
    if (current != 0 && current != 1 && current != schemaVersion)
        throw SqlError(0, "unknown cache version " + std::to_string(current));
    connection.exec("PRAGMA journal_mode = WAL");
    // Targets stored before their listeners' ends were recorded count as not ended cleanly.
    if (current == 1)
        connection.exec("ALTER TABLE targets ADD COLUMN ended_cleanly INTEGER NOT NULL DEFAULT 0");
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the added column of version
    // 1 files has to come from the ALTER TABLE above.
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

// Uses the same schema as the file. The WAL request does no harm here: an in-memory database keeps
// its own journal mode without an error.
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

// Tries a new file first, then memory, then gives up with a null connection_, which read and write
// check before use. The old connection is closed first, so the file is no longer open when it is
// moved aside.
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

// Passes the target's documents to `take` in name order until it returns false. The result tells
// whether the target is stored, so a stored target without documents gives true. After an SQL
// error it is false even though `take` may have received some documents, so callers must then drop
// what they gathered.
template <class Take>
bool DocumentCache::read(const DocumentPath& target, std::size_t limit, Take take) {
    if (!connection_)
        return false;
    const std::string key = target.string();
    try {
        if (!isStored(*connection_, key))
            return false;
        auto& rows = connection_->statement(
            "SELECT body FROM documents WHERE target = ?1 ORDER BY name LIMIT ?2");
        rows.bindText(1, key);
        // SQLite takes a signed 64-bit limit; SIZE_MAX is cut to INT64_MAX, because a plain cast
        // would turn it into -1.
        rows.bindInt64(2, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
        bool more = true;
        while (more && rows.step()) {
            auto document = DocumentWireFormat::decodeDocument(std::string_view(rows.text(0)));
            // A row that does not decode is passed over, and the rest of the target is still read.
            if (document.ok())
                more = take(std::move(document).value());
        }
        rows.reset();
        return true;
    } catch (const SqlError& e) {
        if (platform::DamagedDatabase::isDamage(e.code()))
            startAfresh(e.what()); // the fresh cache holds nothing for the target yet
        else
            platform::printLine("DocumentCache: cannot read " + key + ": " + e.what());
        return false;
    }
}

// No value means the target is not stored or could not be read; an empty list means it is stored
// and has no documents.
std::optional<std::vector<DocumentSnapshot>> DocumentCache::load(const DocumentPath& target) {
    std::vector<DocumentSnapshot> documents;
    if (!read(target, SIZE_MAX, [&](DocumentSnapshot document) {
            documents.push_back(std::move(document));
            return true;
        }))
        return std::nullopt;
    return documents;
}

DocumentCache::Replay DocumentCache::open(const DocumentPath& target, std::size_t maxDocuments,
                                          std::size_t maxBytes, bool first) {
    Replay replay;
    std::vector<DocumentSet::Entry> entries;
    std::size_t bytes = 0;
    bool over = false;
    // One row past the limit tells that there are more.
    const std::size_t rows = maxDocuments == SIZE_MAX ? SIZE_MAX : maxDocuments + 1;
    const bool stored = read(target, rows, [&](DocumentSnapshot document) {
        if (!document.path.isInTarget(target))
            return true;
        entries.push_back(DocumentSet::entry(std::move(document)));
        bytes += entries.back().footprint;
        // The entry that crosses a limit is already counted, so exactly maxDocuments entries or
        // maxBytes bytes still pass. Returning false stops the read at once.
        over = entries.size() > maxDocuments || bytes > maxBytes;
        return !over;
    });
    // Tested before `stored`, because a read stopped by a limit also returns true. An oversized
    // target is replayed without any documents, not with the first part of them.
    if (over) {
        platform::printLine("The cloud cache holds more of " + target.string() +
                            " than a listener takes; it starts without it");
    } else if (stored) {
        replay.documents = DocumentSet::fromEntries(std::move(entries));
    }
    const std::string key = target.string();
    if (connection_ && stored) {
        try {
            auto& ended =
                connection_->statement("SELECT ended_cleanly FROM targets WHERE path = ?1");
            ended.bindText(1, key);
            replay.endedCleanly = ended.step() && ended.int64(0) != 0;
            ended.reset();
        } catch (const SqlError&) {
        }
    }
    // Comes after endedCleanly was read, or the replay would see its own mark. From here the
    // target counts as not ended cleanly until close sets the flag, so a program that stops in
    // between leaves 0 behind.
    if (first && stored)
        write("mark the target in use", [&](SqlConnection& connection) {
            setEndedCleanly(connection, key, false);
            return true;
        });
    return replay;
}

// Runs `body` in one transaction and returns its answer; an SqlError rolls everything back. The
// body can run twice, the second time on a fresh cache, so it must not use up what it captured. On
// that second run a whole snapshot is stored normally, while changes alone find no target and give
// false.
template <class Body> bool DocumentCache::write(const char* what, Body body) {
    // Once more on a fresh cache when the first meets damage.
    for (const bool firstAttempt : {true, false}) {
        if (!connection_)
            return false;
        try {
            // IMMEDIATE takes the write lock at the start, so a competing writer is met here and
            // not halfway through the body.
            connection_->exec("BEGIN IMMEDIATE");
            const bool written = body(*connection_);
            connection_->exec("COMMIT");
            // A commit rearms the message below, so a run of failures is printed once and a later
            // run is announced again.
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

// Takes a DocumentSet or a vector of snapshots. The key is target and name together, so a document
// held by two targets has a row for each, and storing it again under one target replaces that row.
template <class Documents>
void store(SqlConnection& connection, const std::string& target, const Documents& documents) {
    auto& insert = connection.statement(
        "INSERT OR REPLACE INTO documents (target, name, body) VALUES (?1, ?2, ?3)");
    for (const auto& document : documents) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
        insert.bindText(1, target);
        insert.bindText(2, document.path.string());
        insert.bindText(3, platform::json::dump(DocumentWireFormat::encodeDocument(document)));
        insert.run();
    }
}

// IGNORE keeps an existing row with its ended_cleanly value; REPLACE would put it back to 0. A new
// row starts at 0.
void markStored(SqlConnection& connection, const std::string& target) {
    auto& statement = connection.statement("INSERT OR IGNORE INTO targets (path) VALUES (?1)");
    statement.bindText(1, target);
    statement.run();
}

void storeWhole(SqlConnection& connection, const std::string& target,
                const DocumentSet& documents) {
    // Deleting first removes documents that the new snapshot no longer has. The caller's
    // transaction hides the gap until the commit.
    auto& clear = connection.statement("DELETE FROM documents WHERE target = ?1");
    clear.bindText(1, target);
    clear.run();
    store(connection, target, documents);
    markStored(connection, target);
}

// False, changing nothing, when the target has no stored snapshot: changes alone are none (the
// cache may have started afresh since the last one).
bool storeChanges(SqlConnection& connection, const std::string& target,
                  const std::vector<DocumentSnapshot>& stored,
                  const std::vector<DocumentPath>& removed) {
    if (!isStored(connection, target))
        return false;
    store(connection, target, stored);
    // Removals run after the inserts, so a path in both lists ends up removed.
    auto& erase = connection.statement("DELETE FROM documents WHERE target = ?1 AND name = ?2");
    for (const auto& path : removed) {
        erase.reset();
        erase.bindText(1, target);
        erase.bindText(2, path.string());
        erase.run();
    }
    return true;
}

} // namespace

void DocumentCache::setEndedCleanly(SqlConnection& connection, const std::string& target,
                                    bool ended) {
    // An UPDATE touches no row for a target that is not stored, so setting the flag cannot make
    // one look stored.
    auto& statement = connection.statement("UPDATE targets SET ended_cleanly = ?2 WHERE path = ?1");
    statement.bindText(1, target);
    statement.bindInt64(2, ended ? 1 : 0);
    statement.run();
}

bool DocumentCache::replace(const DocumentPath& target, const DocumentSet& documents) {
    const std::string key = target.string();
    return write("store the snapshot", [&](SqlConnection& connection) {
        storeWhole(connection, key, documents);
        return true;
    });
}

bool DocumentCache::apply(const DocumentPath& target, const std::vector<DocumentSnapshot>& stored,
                          const std::vector<DocumentPath>& removed) {
    const std::string key = target.string();
    return write("store the changes", [&](SqlConnection& connection) {
        return storeChanges(connection, key, stored, removed);
    });
}

bool DocumentCache::close(const DocumentPath& target, const std::optional<DocumentSet>& whole,
                          const std::vector<DocumentSnapshot>& stored,
                          const std::vector<DocumentPath>& removed, bool last) {
    const std::string key = target.string();
    return write("store the last changes", [&](SqlConnection& connection) {
        // A whole snapshot takes precedence, and the lists of changes are then not used. Without
        // one, an unknown target ends with false and gets no clean mark.
        if (whole)
            storeWhole(connection, key, *whole);
        else if (!storeChanges(connection, key, stored, removed))
            return false;
        // Set in the same transaction as the last documents, so a clean end is never recorded
        // without them. It must follow storeWhole, which may only now create the target's row.
        if (last)
            setEndedCleanly(connection, key, true);
        return true;
    });
}
