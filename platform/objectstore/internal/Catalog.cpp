/*
 * Keeps the SQL tables of a file in step with the declared record classes, and describes them in
 * tables of its own. Migration creates those tables, loads what they say, then creates or extends
 * each declared class, writing a description row for everything it builds. Loading reads the
 * description back and derives from it which links and lists point at each class. Matching and the
 * digest compare declarations without writing. Nothing here drops a table or column, so the
 * description only grows.
 */
#include "platform/objectstore/internal/Catalog.h"

#include "platform/log/LogText.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/SqlConnection.h"
#include "platform/objectstore/internal/SqlError.h"

#include <sqlite3.h>

namespace platform::objectstore::internal {

// Makes a name usable as an SQL identifier by wrapping it in double quotes and doubling those
// inside: a"b becomes "a""b".
std::string quote(std::string_view identifier) {
    std::string quoted;
    quoted.reserve(identifier.size() + 2);
    quoted += '"';
    for (std::size_t start = 0;;) {
        const std::size_t at = identifier.find('"', start);
        // On the last round `at` is npos, and the huge count that results is cut by substr to the
        // rest of the text.
        quoted.append(identifier.substr(start, at - start));
        if (at == std::string_view::npos)
            break;
        quoted += "\"\"";
        start = at + 1;
    }
    quoted += '"';
    return quoted;
}

// Joins before quoting, so class Note and field tags give the single identifier "Note.tags";
// quoted apart, SQL would read them as schema and table.
std::string listTable(std::string_view className, std::string_view field) {
    std::string name(className);
    name += '.';
    name += field;
    return quote(name);
}

namespace {

// Integers, bools, dates and links (as row ids) share the default. Lists have no column, and both
// callers sort them out before asking.
const char* columnType(FieldKind kind) {
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::OptionalText:
        return "TEXT";
    case FieldKind::Double:
        return "REAL";
    default:
        return "INTEGER";
    }
}

// Searches by kindName, so writing and reading share one spelling. A new kind must join this list
// too, or files that store it fail to load.
std::optional<FieldKind> parseKind(const std::string& name) {
    for (FieldKind kind :
         {FieldKind::Text, FieldKind::OptionalText, FieldKind::Int64, FieldKind::Double,
          FieldKind::Bool, FieldKind::Date, FieldKind::Link, FieldKind::List})
        if (name == kindName(kind))
            return kind;
    return std::nullopt;
}

// SQLite keeps tables and indexes in one namespace; the suffix keeps an index such as
// "Note.tags.__target" apart from the list table "Note.tags".
std::string indexName(std::string_view className, std::string_view suffix) {
    return quote(std::string(className) + "." + std::string(suffix));
}

void createFieldStorage(SqlConnection& db, const std::string& cls, const Field& field,
                        bool tableIsNew) {
    const std::string& name = field.name();
    if (field.kind() == FieldKind::List) {
        const std::string table = listTable(cls, name);
        // Keyed by owner and position without a row id, the rows lie in list order for each owner,
        // and one target may appear at several positions.
        db.exec("CREATE TABLE " + table +
                " (owner INTEGER NOT NULL, pos INTEGER NOT NULL, target INTEGER NOT NULL,"
                " PRIMARY KEY (owner, pos)) WITHOUT ROWID, STRICT");
        // Lets the lists that hold a given record be found without scanning the whole table.
        db.exec("CREATE INDEX " + indexName(cls, name + ".__target") + " ON " + table +
                " (target)");
        return;
    }
    // A new table already got this column in its CREATE TABLE. An added column has no default, so
    // existing rows hold NULL there. It must exist before the link index below can name it.
    if (!tableIsNew)
        db.exec("ALTER TABLE " + quote(cls) + " ADD COLUMN " + quote(name) + " " +
                columnType(field.kind()));
    if (field.kind() == FieldKind::Link)
        db.exec("CREATE INDEX " + indexName(cls, name + ".__link") + " ON " + quote(cls) + " (" +
                quote(name) + ")");
}

// Describes one field in the catalog. The target is stored by name and no foreign key is declared,
// so classes may refer to each other, or to themselves, whichever is created first.
void recordField(SqlConnection& db, const std::string& cls, int position, const Field& field) {
    auto& insert = db.statement("INSERT INTO __objectstore_fields (class, position, name, kind,"
                                " target) VALUES (?, ?, ?, ?, ?)");
    insert.bindText(1, cls);
    insert.bindInt64(2, position);
    insert.bindText(3, field.name());
    insert.bindText(4, kindName(field.kind()));
    if (isRelation(field.kind()))
        insert.bindText(5, field.target().name());
    else
        insert.bindNull(5);
    insert.run();
}

// Builds the class table with its plain and link columns, then the indexes and list tables, and
// last the class's catalog row. A failure midway leaves the earlier steps for the caller's
// transaction to undo.
void createClass(SqlConnection& db, const RecordClass& cls) {
    const Field* primaryKey = cls.primaryKey();
    std::string sql =
        "CREATE TABLE " + quote(cls.name()) + " (" + idColumn + " INTEGER PRIMARY KEY";
    // Without a primary key a record is known by its row id alone, which must never be reused.
    if (!primaryKey)
        sql += " AUTOINCREMENT";
    for (const Field& f : cls.fields())
        if (f.kind() != FieldKind::List)
            sql += ", " + quote(f.name()) + " " + columnType(f.kind());
    db.exec(sql + ") STRICT");
    // Backs the rule that a primary key names one record: inserting a second row with the same key
    // value fails.
    if (primaryKey)
        db.exec("CREATE UNIQUE INDEX " + indexName(cls.name(), "__pk") + " ON " +
                quote(cls.name()) + " (" + quote(primaryKey->name()) + ")");
    int position = 0;
    for (const Field& f : cls.fields()) {
        createFieldStorage(db, cls.name(), f, true);
        recordField(db, cls.name(), position++, f);
    }
    // The position is left out, so SQLite numbers the row one past the largest present; that
    // yields the first-stored order load sorts by.
    auto& insert =
        db.statement("INSERT INTO __objectstore_classes (name, primaryKey) VALUES (?, ?)");
    insert.bindText(1, cls.name());
    if (primaryKey)
        insert.bindText(2, primaryKey->name());
    else
        insert.bindNull(2);
    insert.run();
}

[[noreturn]] void mismatch(const std::string& message) {
    throw StoreFailure(makeError(ObjectStoreError::SchemaMismatch, message));
}

// Adds what the stored class lacks and throws on a conflict. Stored fields that are no longer
// declared stay untouched. Fields added before a conflict is met are undone only by the caller's
// rollback.
void updateClass(SqlConnection& db, const RecordClass& cls, const StoredClass& stored) {
    const Field* primaryKey = cls.primaryKey();
    const std::optional<std::string> wanted =
        primaryKey ? std::optional<std::string>(primaryKey->name()) : std::nullopt;
    // Two absent keys compare equal; gaining, losing or renaming the key is a mismatch.
    if (wanted != stored.primaryKey)
        mismatch("class " + cls.name() + " is stored with primary key '" +
                 stored.primaryKey.value_or("") + "', not '" + wanted.value_or("") + "'");
    // New fields are numbered after the stored ones: with three stored (0 to 2), the first added
    // gets 3.
    int position = static_cast<int>(stored.fields.size());
    for (const Field& f : cls.fields()) {
        const StoredField* existing = nullptr;
        for (const StoredField& s : stored.fields)
            if (s.name == f.name())
                existing = &s;
        if (!existing) {
            createFieldStorage(db, cls.name(), f, false);
            recordField(db, cls.name(), position++, f);
            continue;
        }
        // A plain field has an empty target here, just as load turns a NULL target into an empty
        // string, so the two compare equal.
        const std::string target = isRelation(f.kind()) ? f.target().name() : std::string();
        if (existing->kind != f.kind() || existing->target != target)
            mismatch("field " + f.name() + " of class " + cls.name() + " is stored as " +
                     kindName(existing->kind) +
                     (existing->target.empty() ? "" : " of " + existing->target) + ", not as " +
                     kindName(f.kind()) + (target.empty() ? "" : " of " + target));
    }
}

} // namespace

void Catalog::migrate(SqlConnection& db, const std::vector<const RecordClass*>& classes) {
    db.exec("CREATE TABLE IF NOT EXISTS __objectstore_meta (key TEXT PRIMARY KEY NOT NULL,"
            " value ANY) WITHOUT ROWID, STRICT");
    db.exec("CREATE TABLE IF NOT EXISTS __objectstore_classes (position INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL UNIQUE, primaryKey TEXT) STRICT");
    db.exec("CREATE TABLE IF NOT EXISTS __objectstore_fields (class TEXT NOT NULL,"
            " position INTEGER NOT NULL, name TEXT NOT NULL, kind TEXT NOT NULL, target TEXT,"
            " PRIMARY KEY (class, name)) STRICT");
    // Loaded after the tables above surely exist, and not refreshed in the loop, so each class
    // should be listed once: a second entry for a new class would try to create its table again.
    const Catalog current = load(db);
    for (const RecordClass* cls : classes) {
        if (const StoredClass* stored = current.find(cls->name()))
            updateClass(db, *cls, *stored);
        else
            createClass(db, *cls);
    }
}

Catalog Catalog::load(SqlConnection& db) {
    Catalog catalog;
    auto& classes =
        db.statement("SELECT name, primaryKey FROM __objectstore_classes ORDER BY position");
    while (classes.step()) {
        StoredClass cls;
        cls.name = classes.text(0);
        if (!classes.isNull(1))
            cls.primaryKey = classes.text(1);
        catalog.classes_.push_back(std::move(cls));
    }
    // Fields are read in a second pass, once the class list is complete. A kind this program does
    // not know fails the whole load rather than being skipped.
    for (StoredClass& cls : catalog.classes_) {
        auto& fields = db.statement("SELECT name, kind, target FROM __objectstore_fields"
                                    " WHERE class = ? ORDER BY position");
        fields.bindText(1, cls.name);
        while (fields.step()) {
            const std::optional<FieldKind> kind = parseKind(fields.text(1));
            if (!kind)
                throw StoreFailure(makeError(ObjectStoreError::SchemaMismatch,
                                             "field " + fields.text(0) + " of class " + cls.name +
                                                 " has an unknown kind " + fields.text(1)));
            cls.fields.push_back({fields.text(0), *kind, fields.isNull(2) ? "" : fields.text(2)});
        }
    }
    // Turns the fields around, from owner to target: a list tags of class Note holding Tag records
    // adds {Note, tags, true} under "Tag".
    for (const StoredClass& cls : catalog.classes_)
        for (const StoredField& f : cls.fields)
            if (isRelation(f.kind))
                catalog.references_[f.target].push_back(
                    {cls.name, f.name, f.kind == FieldKind::List});
    return catalog;
}

bool Catalog::hasStoreTables(SqlConnection& db) {
    // Asked of the schema SQLite holds in memory: a scan of sqlite_master would read every
    // table's and index's text again, a good part of a cold start.
    for (const char* table :
         {"__objectstore_meta", "__objectstore_classes", "__objectstore_fields"}) {
        // With no column named, the call only checks that the table exists.
        const int result = sqlite3_table_column_metadata(
            db.handle(), "main", table, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (result == SQLITE_ERROR) // no such table (or a view of that name)
            return false;
        // Any other failure is thrown, so that a file that cannot be read is not taken for one
        // without store tables.
        if (result != SQLITE_OK)
            throw SqlError(result, platform::excerpt(sqlite3_errmsg(db.handle())));
    }
    return true;
}

// Applies the same tests as updateClass but answers false instead of changing or throwing, so the
// two must stay in step. Extra stored classes and fields do not matter. `loaded` is filled as soon
// as the store tables are found, even if the answer is then false.
bool Catalog::matches(SqlConnection& db, const std::vector<const RecordClass*>& classes,
                      Catalog& loaded) {
    if (!hasStoreTables(db))
        return false;
    loaded = load(db);
    for (const RecordClass* cls : classes) {
        const StoredClass* stored = loaded.find(cls->name());
        if (!stored)
            return false;
        const Field* primaryKey = cls->primaryKey();
        if (stored->primaryKey !=
            (primaryKey ? std::optional<std::string>(primaryKey->name()) : std::nullopt))
            return false;
        for (const Field& f : cls->fields()) {
            const std::string target = isRelation(f.kind()) ? f.target().name() : std::string();
            bool found = false;
            for (const StoredField& s : stored->fields)
                if (s.name == f.name()) {
                    if (s.kind != f.kind() || s.target != target)
                        return false;
                    found = true;
                }
            if (!found)
                return false;
        }
    }
    return true;
}

std::int64_t Catalog::digest(const std::vector<const RecordClass*>& classes) {
    // FNV-1a (64 bits) over every name and kind, each ended by a byte no name holds.
    std::uint64_t hash = 14695981039346656037ull;
    // The end byte keeps neighbouring names apart: without it "ab", "c" and "a", "bc" would hash
    // alike.
    const auto add = [&hash](std::string_view text) {
        for (const char c : text) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ull;
        }
        hash ^= 0xff;
        hash *= 1099511628211ull;
    };
    for (const RecordClass* cls : classes) {
        add(cls->name());
        // A missing key still adds an empty entry, so the first field's name cannot pass for a
        // primary key.
        add(cls->primaryKey() ? cls->primaryKey()->name() : std::string_view());
        for (const Field& f : cls->fields()) {
            add(f.name());
            add(kindName(f.kind()));
            add(isRelation(f.kind()) ? std::string_view(f.target().name()) : std::string_view());
        }
        // An empty entry closes the class, so its last field does not run into the next class's
        // name.
        add("");
    }
    // Dropping the lowest bit leaves 63 bits, so the signed result is never negative.
    return static_cast<std::int64_t>(hash >> 1);
}

// The pointer leads into classes_, so it holds only while this catalog lives and is not assigned
// anew.
const StoredClass* Catalog::find(std::string_view name) const {
    for (const StoredClass& cls : classes_)
        if (cls.name == name)
            return &cls;
    return nullptr;
}

// The shared empty vector lets a class nobody refers to return a reference too, without adding an
// entry to the map.
const std::vector<Catalog::Reference>& Catalog::referencesTo(const std::string& className) const {
    static const std::vector<Reference> none;
    auto it = references_.find(className);
    return it == references_.end() ? none : it->second;
}

} // namespace platform::objectstore::internal
