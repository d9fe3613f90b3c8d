/*
 * Opens one SQLite file, brings it in line with the declared record classes, and runs queries,
 * writes and metadata changes on it. Reads go through read(), which opens a transaction and calls
 * syncWithFile first, or joins the write transaction already open. Writes belong between begin and
 * commit or rollback, and in a batch each sits in a savepoint of its own. The catalog, the file id
 * and the SQL texts are kept between calls, and schemaCookie_ tells when the catalog is out of
 * date. Prepared statements are reused, so one that was stepped by hand is reset before its method
 * returns.
 */
#include "platform/objectstore/internal/Engine.h"

#include "platform/objectstore/internal/PredicateCompiler.h"
#include "platform/objectstore/internal/RecordIdentity.h"
#include "platform/objectstore/internal/RecordLoader.h"
#include "platform/objectstore/internal/RecordWriter.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/paths/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <random>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::objectstore::internal {

namespace {

// These entries share a table with the caller's metadata but hold integers, so metadata(), which
// accepts text only, returns nothing for them.
constexpr const char* createdKey = "__created";
constexpr const char* lastModifiedKey = "__lastModified";
constexpr const char* fileIdKey = "__fileId";
// The digest of the declared classes the file was last brought up to (Catalog::digest).
constexpr const char* schemaDigestKey = "__schemaDigest";

[[noreturn]] void fail(ObjectStoreError code, const std::string& message) {
    throw StoreFailure(makeError(code, message));
}

std::int64_t nowMicros() {
    return toMicros(std::chrono::system_clock::now());
}

// Two draws fill 64 bits. The final shift clears the sign bit, so the id is the same number as a
// signed SQLite integer and as the unsigned fileId_.
std::int64_t randomId() {
    std::random_device device;
    std::uint64_t id = 0;
    while (id == 0)
        id = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return static_cast<std::int64_t>(id >> 1);
}

// Creates the file (and tightens an existing one) to mode 0600 before SQLite opens it; the
// write-ahead log and shared-memory files SQLite makes take the database file's mode.
void preparePrivateFile(const std::filesystem::path& file) {
    // The mode given to open counts only when the file is created, so the fchmod below is what
    // changes a file that already exists.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(ObjectStoreError::OpenFailed,
             "cannot open " + file.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    // Companion files left by an earlier run keep the mode they had then, so they are changed here
    // as well.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string companion = file.string() + suffix;
        if (::access(companion.c_str(), F_OK) == 0)
            ::chmod(companion.c_str(), 0600);
    }
}

// Runs before anything on disk is touched, so a wrong configuration leaves no file behind.
void validateConfig(const ObjectStore::Config& config) {
    if (config.fileName.empty() || config.fileName.find('/') != std::string::npos)
        fail(ObjectStoreError::OpenFailed, "the file name must be a plain name");
    // The names are gathered in full before relations are checked, so a field may refer to its own
    // class or to one declared later.
    std::set<std::string> names;
    for (const RecordClass* cls : config.classes)
        if (!names.insert(cls->name()).second)
            fail(ObjectStoreError::UnknownClass, "class " + cls->name() + " is declared twice");
    for (const RecordClass* cls : config.classes)
        for (const Field& f : cls->fields())
            if (isRelation(f.kind()) && !names.count(f.target().name()))
                fail(ObjectStoreError::UnknownClass,
                     "field " + f.name() + " of class " + cls->name() + " refers to class " +
                         f.target().name() + ", which is not declared");
}

} // namespace

// Cuts toward zero whatever is finer than a microsecond: 1999 ns becomes 1.
std::int64_t toMicros(Date date) {
    return std::chrono::duration_cast<std::chrono::microseconds>(date.time_since_epoch()).count();
}

Date fromMicros(std::int64_t micros) {
    // Clamped to what the clock's nanoseconds can hold (a damaged file may hold anything).
    constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 1000;
    // The limit is 9223372036854775 microseconds. Times 1000 that still fits 64 bits, while one
    // microsecond more would overflow in the cast below.
    micros = std::clamp(micros, -limit, limit);
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::microseconds(micros)));
}

// The order matters: the directory must exist before the file is made, and the file must have its
// mode before SQLite opens it. The journal mode is set before the first transaction because SQLite
// cannot switch to write-ahead logging inside one.
Engine::Engine(ObjectStore::Config config) : config_(std::move(config)) {
    validateConfig(config_);
    declared_.insert(config_.classes.begin(), config_.classes.end());
    if (!Paths::ensurePrivateDirectory(config_.directory))
        fail(ObjectStoreError::OpenFailed, "cannot create " + config_.directory.string());
    path_ = config_.directory / config_.fileName;
    preparePrivateFile(path_);
    try {
        db_ = std::make_unique<SqlConnection>(path_, true);
        // SQLite answers with the mode now in force and may keep another one without an error, so
        // the answer itself is compared.
        auto& mode = db_->statement("PRAGMA journal_mode = WAL");
        if (!mode.step() || mode.text(0) != "wal")
            fail(ObjectStoreError::OpenFailed, "write-ahead logging is not available");
        mode.reset();
        db_->exec("PRAGMA synchronous = NORMAL");
        // Savepoint journals stay in memory: on a temporary file, a batch of many small writes
        // wrote the old state of every page it changed.
        db_->exec("PRAGMA temp_store = MEMORY");
        useWriteCache(false);
        // A file already as declared opens with reads only.
        if (!openWithoutWrite())
            migrate(false);
    } catch (const SqlError& e) {
        // The SQLite error travels along inside the OpenFailed one, so its details are not lost.
        throw StoreFailure(makeError(ObjectStoreError::OpenFailed,
                                     "cannot open " + path_.string() + ": " + e.what(),
                                     std::make_shared<Error>(e.toError())));
    }
}

// Returns true when the file can be used as it is, having set the schema cookie, the file id and
// perhaps the catalog. False means that migrate has to run. One transaction covers the checks, so
// they all judge the same state of the file.
bool Engine::openWithoutWrite() {
    db_->exec("BEGIN");
    try {
        auto& version = db_->statement("PRAGMA user_version");
        version.step();
        // Any difference counts, in either direction. A file with a newer version also ends up in
        // migrate, which refuses it.
        const bool current = version.int64(0) == static_cast<std::int64_t>(config_.schemaVersion);
        version.reset();
        // The order of the tests is needed: metaInteger queries the metadata table, which is known
        // to exist only after hasStoreTables.
        bool ready = current && Catalog::hasStoreTables(*db_) && metaInteger(fileIdKey) &&
                     metaInteger(createdKey);
        // A file stored with the digest of the declared classes holds them all: its catalog is
        // read when a write first needs it. Any other file is compared class by class.
        std::optional<Catalog> loaded;
        // A missing digest is unequal to any number, so a file without one is compared class by
        // class too.
        if (ready && metaInteger(schemaDigestKey) != Catalog::digest(config_.classes)) {
            loaded.emplace();
            ready = Catalog::matches(*db_, config_.classes, *loaded);
        }
        if (ready) {
            // SQLite changes this number with each change of the schema. It is read in the same
            // transaction as the catalog, so the two belong together.
            SqlStatement& cookie = db_->statement("PRAGMA schema_version");
            cookie.step();
            schemaCookie_ = cookie.int64(0);
            cookie.reset();
            catalog_ = std::move(loaded);
            fileId_ = static_cast<std::uint64_t>(metaInteger(fileIdKey).value_or(0));
        }
        // Ends the transaction even when the file is not ready, since migrate begins its own and
        // SQLite does not nest them.
        db_->exec("COMMIT");
        return ready;
    } catch (...) {
        rollback();
        throw;
    }
}

// Brings the tables, the digest, the identity and the version up to date in one transaction, so a
// failure at any step leaves the file as it was. It must not be called inside a transaction.
void Engine::migrate(bool newIdentity) {
    // Takes the write lock at once. The version is then read again below, because another process
    // may have changed the file since openWithoutWrite looked.
    db_->exec("BEGIN IMMEDIATE");
    useWriteCache(true);
    try {
        auto& version = db_->statement("PRAGMA user_version");
        version.step();
        const std::int64_t stored = version.int64(0);
        version.reset();
        // A stored version 3 with a configured 2 is refused, and the catch below rolls back. An
        // equal or lower version goes on.
        if (stored > static_cast<std::int64_t>(config_.schemaVersion))
            fail(ObjectStoreError::SchemaVersionTooNew,
                 path_.string() + " has schema version " + std::to_string(stored) +
                     ", newer than " + std::to_string(config_.schemaVersion));
        Catalog::migrate(*db_, config_.classes);
        setMetaInteger(schemaDigestKey, Catalog::digest(config_.classes));
        // An ordinary migration keeps the file id, so snapshots taken earlier still count as
        // coming from this file.
        if (newIdentity || !metaInteger(fileIdKey))
            setMetaInteger(fileIdKey, randomId());
        // Replaced content counts as a change of the data, whereas a migration alone leaves the
        // modification date as it is.
        if (newIdentity)
            touch();
        // A creation date already in the file is kept, also when its content was replaced.
        if (!metaInteger(createdKey))
            setMetaInteger(createdKey, nowMicros());
        // Our own number, not outside input: PRAGMA takes no parameters.
        db_->exec("PRAGMA user_version = " + std::to_string(config_.schemaVersion));
        // Forgetting the cookie makes syncWithFile see a difference and drop a catalog read before
        // the migration. It runs before the commit, so what it takes up is exactly what this
        // transaction wrote.
        schemaCookie_ = -1;
        syncWithFile();
        db_->exec("COMMIT");
        useWriteCache(false);
    } catch (...) {
        rollback();
        throw;
    }
}

void Engine::useWriteCache(bool writing) noexcept {
    // Reads keep a small page cache (128 KiB): a query's pages are mostly read once, and the
    // file's pages stay in the system's cache anyway, while every page of cache is memory the
    // process allocates afresh (a page fault each in a cold process). Below this size a cold
    // country's graph reads its pages again. A write transaction gets SQLite's default cache: a
    // full store or a batch changes megabytes, and a small cache would write pages out again
    // and again.
    // Only a size: a failure to set it changes nothing that is stored, so it is not reported.
    try {
        // A negative size is in KiB; a positive one would count pages.
        run(writing ? "PRAGMA cache_size = -2000" : "PRAGMA cache_size = -128");
    } catch (...) {
    }
}

// Expects an open transaction, so that the cookie and the file id come from the same state as the
// reads that follow.
void Engine::syncWithFile() {
    SqlStatement& cookie = db_->statement("PRAGMA schema_version");
    cookie.step();
    const std::int64_t schema = cookie.int64(0);
    cookie.reset();
    if (schema != schemaCookie_) {
        catalog_.reset(); // read again when next needed
        schemaCookie_ = schema;
    }
    // Read whether or not the cookie changed, because the id is an ordinary row and writing it
    // does not move the schema version.
    fileId_ = static_cast<std::uint64_t>(metaInteger(fileIdKey).value_or(0));
}

// Statements prepared for the former content are dropped first. migrate then begins its own
// transaction, so none may be open here.
void Engine::adoptNewContent() {
    db_->clearStatements();
    migrate(true);
}

// Loads the catalog on first use. The reference holds only until syncWithFile or a migration drops
// the catalog, so it should not be kept across transactions.
const Catalog& Engine::catalog() {
    if (!catalog_) {
        // Asks the connection and not writing_, because inside read() a transaction is open while
        // writing_ is false, and a second BEGIN would fail.
        if (db_->inTransaction())
            catalog_ = Catalog::load(*db_);
        else
            read([this] { catalog_ = Catalog::load(*db_); });
    }
    return *catalog_;
}

// Compares the address of the descriptor, not its name: another descriptor with the same name is
// refused.
void Engine::requireDeclared(const RecordClass& cls) const {
    if (!declared_.count(&cls))
        fail(ObjectStoreError::UnknownClass,
             "class " + cls.name() + " is not declared in this store's configuration");
}

// Texts are made on first use and kept as long as the engine. Each sits behind its own pointer, so
// a returned reference stays good while the map grows.
const ClassSql& Engine::sql(const RecordClass& cls) {
    auto& entry = sql_[&cls];
    if (!entry)
        entry = std::make_unique<ClassSql>(cls);
    return *entry;
}

const ClassSql& Engine::writeSql(const RecordClass& cls) {
    auto& entry = sql_[&cls];
    if (!entry)
        entry = std::make_unique<ClassSql>(cls);
    // Adds to the same object that sql() hands out, so references taken earlier stay valid and see
    // the new texts.
    entry->addWrites(cls);
    return *entry;
}

RecordList Engine::query(const RecordClass& cls, const Predicate& where, bool firstOnly) {
    requireDeclared(cls);
    // Both the matching rows and whatever the loader reads to build them come from this one
    // transaction.
    return read([&] {
        RecordLoader loader(*this);
        return select(loader, cls, where, firstOnly, false);
    });
}

RecordList Engine::queryShallow(const RecordClass& cls, const Predicate& where, bool firstOnly) {
    requireDeclared(cls);
    return read([&] {
        RecordLoader loader(*this);
        // Has to be set before select, which already reads and builds records through the loader.
        loader.plainFieldsOnly();
        return select(loader, cls, where, firstOnly, false);
    });
}

// The classes are checked before the transaction starts, so one undeclared class fails the whole
// call before anything is read.
std::vector<RecordList> Engine::queryTogether(const std::vector<Query>& queries) {
    for (const Query& query : queries)
        requireDeclared(*query.cls);
    return read([&] {
        RecordLoader loader(*this);
        std::vector<const RecordClass*> classes;
        for (const Query& query : queries)
            classes.push_back(query.cls);
        // Must come before the selects: they pass preloaded as true, fetch row ids only, and rely
        // on the loader already holding the rows.
        loader.preload(classes);
        loader.shareAcrossGraphs();
        std::vector<RecordList> answers;
        for (const Query& query : queries)
            answers.push_back(select(loader, *query.cls, query.where, false, true));
        return answers;
    });
}

// Reads single columns without building records. For the paths name and parent.name it selects
// r.name and j1.name, with a join of the target's table as j1 on its row id being equal to
// r.parent.
std::vector<std::vector<Value>> Engine::values(const RecordClass& cls, const Predicate& where,
                                               const std::vector<std::string>& keyPaths) {
    requireDeclared(cls);
    const CompiledPredicate compiled = compilePredicate(cls, where, "r");
    std::string columns, joins;
    std::vector<FieldKind> kinds;
    int aliases = 0;
    for (const std::string& path : keyPaths) {
        const RecordClass* at = &cls;
        std::string alias = "r";
        std::size_t start = 0;
        while (true) {
            const std::size_t dot = path.find('.', start);
            const std::string name =
                path.substr(start, dot == std::string::npos ? dot : dot - start);
            const Field* field = at->field(name);
            // The last part of a path must be a plain field and the parts before it links, so the
            // path is wrong when "is last" equals "is link". With a link parent and a plain name,
            // both "parent" and "name.x" fail here.
            if (!field || field->kind() == FieldKind::List ||
                (dot == std::string::npos) == (field->kind() == FieldKind::Link))
                fail(ObjectStoreError::InvalidPredicate,
                     "key path " + path + " does not lead through links to a plain field of " +
                         cls.name());
            if (dot == std::string::npos) {
                columns += (columns.empty() ? "" : ", ") + alias + "." + quote(name);
                kinds.push_back(field->kind());
                break;
            }
            // The counter runs on over all paths, so two paths through the same link get separate
            // joins, j1 and j2, and aliases never clash.
            const std::string next = "j" + std::to_string(++aliases);
            // A left join keeps a record whose link is empty; the columns reached through it are
            // then NULL.
            joins += " LEFT JOIN " + quote(field->target().name()) + " " + next + " ON " + next +
                     "." + idColumn + " = " + alias + "." + quote(name);
            at = &field->target();
            alias = next;
            start = dot + 1;
        }
    }
    // Without key paths the constant keeps the statement valid, and the result has one empty row
    // for each matching record.
    std::string text = "SELECT " + (columns.empty() ? std::string("1") : columns) + " FROM " +
                       quote(cls.name()) + " r" + joins;
    if (!compiled.sql.empty())
        text += " WHERE " + compiled.sql;
    text += " ORDER BY r." + std::string(idColumn);
    return read([&] {
        SqlStatement& statement = db_->statement(text);
        // The joins carry no parameters, so those of the predicate are the only ones to bind.
        bindAll(statement, compiled.parameters);
        std::vector<std::vector<Value>> rows;
        while (statement.step()) {
            std::vector<Value> row;
            for (std::size_t i = 0; i < kinds.size(); ++i)
                row.push_back(columnValue(kinds[i], statement, static_cast<int>(i)));
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

// Finds the matching rows, then has the loader build them. With preloaded the loader must already
// hold the tables, and the statement returns ids alone; otherwise readRow takes in the columns on
// the way.
RecordList Engine::select(RecordLoader& loader, const RecordClass& cls, const Predicate& where,
                          bool firstOnly, bool preloaded) {
    // Past this many records, reading the tables whole is cheaper than row by row.
    constexpr std::size_t preloadAbove = 64;
    const CompiledPredicate compiled = compilePredicate(cls, where, "r");
    std::string text =
        preloaded ? "SELECT r." + std::string(idColumn) + " FROM " + quote(cls.name()) + " r"
                  : sql(cls).select;
    if (!compiled.sql.empty())
        text += " WHERE " + compiled.sql;
    // Gives results a fixed order by row id, so firstOnly means the match with the lowest id.
    text += " ORDER BY r." + std::string(idColumn);
    if (firstOnly)
        text += " LIMIT 1";
    SqlStatement& statement = db_->statement(text);
    bindAll(statement, compiled.parameters);
    std::vector<std::int64_t> rows;
    while (statement.step())
        rows.push_back(preloaded ? statement.int64(0) : loader.readRow(cls, statement));
    // The statement has run to its end, so the count is known: 65 rows bring a preload, 64 do not.
    if (!preloaded && rows.size() > preloadAbove)
        loader.preload({&cls});
    RecordList records;
    records.reserve(rows.size());
    // The loader may return no record for a row; such a row is left out, so the list can be
    // shorter than the rows found.
    for (std::int64_t row : rows)
        if (RecordPtr record = loader.build(cls, row))
            records.push_back(std::move(record));
    return records;
}

// Takes the write lock at once, so a busy file shows here and not halfway through the writes. This
// stands outside the try because a failed BEGIN leaves nothing to roll back.
void Engine::begin() {
    db_->exec("BEGIN IMMEDIATE");
    writing_ = true;
    try {
        useWriteCache(true);
        // Another connection may have changed the schema or the identity before the lock was
        // taken.
        syncWithFile();
    } catch (...) {
        rollback();
        throw;
    }
}

// The date is written before COMMIT, so it becomes visible together with the data. If a step
// throws, writing_ stays true and the caller has to call rollback.
void Engine::commit() {
    if (batchTouched_) {
        setMetaInteger(lastModifiedKey, nowMicros());
        batchTouched_ = false;
    }
    db_->exec("COMMIT");
    writing_ = false;
    ++commits_;
    useWriteCache(false);
}

// The number means something only when compared with an earlier one from this connection. Our own
// commits do not change it; commits_ counts those.
std::int64_t Engine::dataVersion() {
    SqlStatement& version = db_->statement("PRAGMA data_version");
    version.step();
    const std::int64_t value = version.int64(0);
    version.reset();
    return value;
}

// The name is fixed and savepoint_ is a single flag, so only one savepoint may be open at a time.
void Engine::beginSavepoint() {
    run("SAVEPOINT batch_write");
    savepoint_ = true;
}

void Engine::releaseSavepoint() {
    run("RELEASE batch_write");
    savepoint_ = false;
    // The mark moves to the batch only now that the write is kept. The "or" preserves it: a first
    // savepoint that changed data still counts after a second one that did not.
    batchTouched_ = batchTouched_ || savepointTouched_;
    savepointTouched_ = false;
}

void Engine::rollbackSavepoint() noexcept {
    // With no savepoint open this does nothing, so it may also be called after a release or a full
    // rollback.
    if (!savepoint_)
        return;
    savepoint_ = false;
    savepointTouched_ = false;
    try {
        run("ROLLBACK TO batch_write");
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so it has to be released
        // as well.
        run("RELEASE batch_write");
    } catch (...) {
    }
}

void Engine::run(const char* sql) {
    // A batch opens and closes a savepoint per write: prepared once, not parsed each time.
    db_->statement(sql).run();
}

// Clears all the transaction flags, including the batch, so that no pending date leaks into the
// next transaction. It cannot throw, because it is called while another exception is being
// handled.
void Engine::rollback() noexcept {
    writing_ = false;
    savepoint_ = false;
    batch_ = false;
    savepointTouched_ = false;
    batchTouched_ = false;
    db_->rollbackQuietly();
    useWriteCache(false);
}

void Engine::add(const RecordList& records, AddPolicy policy) {
    RecordWriter(*this, policy).add(records);
}

void Engine::load(const RecordList& records) {
    RecordWriter(*this, AddPolicy::OverwriteAll, true).add(records);
}

std::int64_t Engine::firstLoadRow(const RecordClass& cls) {
    const std::string table = quote(cls.name());
    // Stops at the first row, so the check costs the same for a table of any size.
    SqlStatement& any = db_->statement("SELECT 1 FROM " + table + " LIMIT 1");
    const bool holdsRecords = any.step();
    any.reset();
    if (holdsRecords)
        fail(ObjectStoreError::InvalidRecord,
             "class " + cls.name() + " already holds records: a bulk load needs an empty class");
    // Row ids of a class without a primary key (AUTOINCREMENT) are never reused.
    std::int64_t last = 0;
    // A class with a key needs no memory of past ids: its table is empty, so counting starts at 1.
    if (cls.primaryKey())
        return 1;
    // SQLite keeps the highest id given out here, even after the rows are gone. A stored 41 gives
    // 42; a table without an entry gives 1.
    SqlStatement& sequence = db_->statement("SELECT seq FROM sqlite_sequence WHERE name = ?");
    sequence.bindText(1, cls.name());
    if (sequence.step())
        last = sequence.int64(0);
    sequence.reset();
    return last + 1;
}

// The class must have a primary key, since the pointer is used unchecked. A value that is neither
// text nor integer becomes the absent key.
KeyValue Engine::keyOf(const Record& record) {
    const Field* key = record.recordClass().primaryKey();
    Value value = key->get(record);
    if (auto* text = std::get_if<std::string>(&value))
        return std::move(*text);
    if (auto* integer = std::get_if<std::int64_t>(&value))
        return *integer;
    return std::monostate{};
}

// An absent key is bound as NULL, which findByKey can match because it compares with IS.
void Engine::bindKey(SqlStatement& statement, int index, const KeyValue& key) {
    if (auto* text = std::get_if<std::string>(&key))
        statement.bindText(index, *text);
    else if (auto* integer = std::get_if<std::int64_t>(&key))
        statement.bindInt64(index, *integer);
    else
        statement.bindNull(index);
}

std::optional<std::int64_t> Engine::findRow(const RecordClass& cls, const KeyValue& key) {
    SqlStatement& find = db_->statement(writeSql(cls).findByKey);
    bindKey(find, 1, key);
    std::optional<std::int64_t> row;
    if (find.step())
        row = find.int64(0);
    find.reset();
    return row;
}

// Row numbers repeat between stores, so the file id is compared first. A record from another
// store, from content since replaced, or with row 0 counts as not stored.
std::optional<std::int64_t> Engine::snapshotRow(const RecordClass& cls, const Record& record) {
    if (RecordIdentity::store(record) != fileId_ || RecordIdentity::row(record) == 0)
        return std::nullopt;
    // The record may have been deleted since the snapshot was taken, so its row is looked up
    // again.
    SqlStatement& exists = db_->statement(writeSql(cls).rowExists);
    exists.bindInt64(1, RecordIdentity::row(record));
    std::optional<std::int64_t> row;
    if (exists.step())
        row = exists.int64(0);
    exists.reset();
    return row;
}

// With a primary key the key alone decides, so the record need not have been read from this store.
// A record that is not found is no error.
void Engine::remove(const Record& record) {
    const RecordClass& cls = record.recordClass();
    requireDeclared(cls);
    const std::optional<std::int64_t> row =
        cls.primaryKey() ? findRow(cls, keyOf(record)) : snapshotRow(cls, record);
    if (row)
        deleteRow(cls.name(), *row);
}

// Works from the catalog and not from the declared classes, so it follows the references the file
// itself records. They are cleared first, then the row's own list entries, then the row, so
// nothing is left pointing at it.
void Engine::deleteRow(const std::string& className, std::int64_t row) {
    for (const Catalog::Reference& ref : catalog().referencesTo(className)) {
        // Deleting row 7 sets links holding 7 to NULL and drops list entries with target 7.
        // Positions 0, 1, 2 may become 0, 2, which does not disturb reads, as they only sort by
        // pos.
        SqlStatement& clear = db_->statement(
            ref.list ? "DELETE FROM " + listTable(ref.owner, ref.field) + " WHERE target = ?"
                     : "UPDATE " + quote(ref.owner) + " SET " + quote(ref.field) +
                           " = NULL WHERE " + quote(ref.field) + " = ?");
        clear.bindInt64(1, row);
        clear.run();
    }
    if (const StoredClass* stored = catalog().find(className))
        for (const StoredField& f : stored->fields)
            if (f.kind == FieldKind::List) {
                SqlStatement& own = db_->statement("DELETE FROM " + listTable(className, f.name) +
                                                   " WHERE owner = ?");
                own.bindInt64(1, row);
                own.run();
            }
    SqlStatement& erase =
        db_->statement("DELETE FROM " + quote(className) + " WHERE " + idColumn + " = ?");
    erase.bindInt64(1, row);
    erase.run();
}

void Engine::removeAll(const std::string& className) {
    const StoredClass* stored = catalog().find(className);
    // A class the file does not hold has nothing to remove.
    if (!stored)
        return;
    // A reference field has one target class, so with all its records gone the whole list table or
    // link column can be emptied without looking at single rows.
    for (const Catalog::Reference& ref : catalog().referencesTo(className))
        db_->exec(ref.list ? "DELETE FROM " + listTable(ref.owner, ref.field)
                           : "UPDATE " + quote(ref.owner) + " SET " + quote(ref.field) +
                                 " = NULL WHERE " + quote(ref.field) + " IS NOT NULL");
    for (const StoredField& f : stored->fields)
        if (f.kind == FieldKind::List)
            db_->exec("DELETE FROM " + listTable(className, f.name));
    db_->exec("DELETE FROM " + quote(className));
}

std::optional<std::string> Engine::metadata(const std::string& key) {
    SqlStatement& get = db_->statement("SELECT value FROM __objectstore_meta WHERE key = ?");
    get.bindText(1, key);
    std::optional<std::string> value;
    // A value of another type is treated like a missing key.
    if (get.step() && get.type(0) == SQLITE_TEXT)
        value = get.text(0);
    get.reset();
    return value;
}

// No value means that the key is removed; otherwise it is inserted or overwritten.
void Engine::setMetadata(const std::string& key, const std::optional<std::string>& value) {
    if (!value) {
        SqlStatement& erase = db_->statement("DELETE FROM __objectstore_meta WHERE key = ?");
        erase.bindText(1, key);
        erase.run();
        return;
    }
    SqlStatement& set = db_->statement("INSERT INTO __objectstore_meta (key, value) VALUES (?, ?)"
                                       " ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    set.bindText(1, key);
    set.bindText(2, *value);
    set.run();
}

// Missing and non-integer values both give nothing. Callers also use the result as a test of
// presence, where a stored 0 counts as present.
std::optional<std::int64_t> Engine::metaInteger(const std::string& key) {
    SqlStatement& get = db_->statement("SELECT value FROM __objectstore_meta WHERE key = ?");
    get.bindText(1, key);
    std::optional<std::int64_t> value;
    if (get.step() && get.type(0) == SQLITE_INTEGER)
        value = get.int64(0);
    get.reset();
    return value;
}

void Engine::setMetaInteger(const std::string& key, std::int64_t value) {
    SqlStatement& set = db_->statement("INSERT INTO __objectstore_meta (key, value) VALUES (?, ?)"
                                       " ON CONFLICT (key) DO UPDATE SET value = excluded.value");
    set.bindText(1, key);
    set.bindInt64(2, value);
    set.run();
}

// Outside a batch the date is written at once, in the transaction that is open.
void Engine::touch() {
    // The writes of a batch are dated once, when the batch commits.
    if (batch_ && savepoint_) {
        // Marks the savepoint and not the batch, so a write that is rolled back leaves no new date
        // behind.
        savepointTouched_ = true;
        return;
    }
    setMetaInteger(lastModifiedKey, nowMicros());
}

std::optional<Date> Engine::created() {
    const auto micros = metaInteger(createdKey);
    return micros ? std::optional<Date>(fromMicros(*micros)) : std::nullopt;
}

std::optional<Date> Engine::lastModified() {
    // The entry appears with the first dated change, so until then there is no date to return.
    const auto micros = metaInteger(lastModifiedKey);
    return micros ? std::optional<Date>(fromMicros(*micros)) : std::nullopt;
}

} // namespace platform::objectstore::internal
