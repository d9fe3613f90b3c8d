/*
 * Turns the descriptor of a record class into the SQL texts that read and write its table and its
 * list tables. The constructor sorts the field indexes by kind and builds the texts of reads, and
 * addWrites builds those of writes from the same index vectors. Parameters and result columns
 * follow the order of these vectors, so code that binds or reads by position must walk them in
 * that order too. Nothing is prepared or run here.
 */
#include "platform/objectstore/internal/ClassSql.h"

#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/Catalog.h"

namespace platform::objectstore::internal {

namespace {

// For fields a and b the pattern "$ = ?" gives a = ?, b = ?, each name as quote returns it. No
// fields give an empty text.
std::string joined(const RecordClass& cls, const std::vector<std::size_t>& fields,
                   std::string_view pattern) {
    // `pattern` with each "$" replaced by the quoted column name.
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ", ";
        const std::string name = quote(cls.fields()[fields[i]].name());
        for (std::size_t start = 0;;) {
            // The search runs over the pattern and not over the output, so a "$" inside a column
            // name is copied as it is.
            const std::size_t at = pattern.find('$', start);
            // After the last "$", at is npos and the count is far larger than what is left, so
            // substr takes just the tail, which may be empty.
            out.append(pattern.substr(start, at - start));
            if (at == std::string_view::npos)
                break;
            out += name;
            start = at + 1;
        }
    }
    return out;
}

std::string placeholders(std::size_t count) {
    std::string out;
    // A count of 3 gives "?, ?, ?", and 0 gives an empty text.
    for (std::size_t i = 0; i < count; ++i)
        out += i ? ", ?" : "?";
    return out;
}

std::string insertSql(const RecordClass& cls, const std::vector<std::size_t>& columns) {
    const std::string table = quote(cls.name());
    // SQL has no form with empty column and value lists, so a row made of defaults alone needs its
    // own statement.
    if (columns.empty())
        return "INSERT INTO " + table + " DEFAULT VALUES";
    return "INSERT INTO " + table + " (" + joined(cls, columns, "$") + ") VALUES (" +
           placeholders(columns.size()) + ")";
}

// Dereferences the primary key, so it may be called only for a class that has one; addWrites
// checks this.
std::string upsertSql(const RecordClass& cls, const std::vector<std::size_t>& columns) {
    // The primary key is always among the plain columns.
    return insertSql(cls, columns) + " ON CONFLICT (" + quote(cls.primaryKey()->name()) +
           ") DO UPDATE SET " + joined(cls, columns, "$ = excluded.$");
}

std::string updateSql(const RecordClass& cls, const std::vector<std::size_t>& columns) {
    // The one parameter stays, so a caller can bind the row id last and run the text like a real
    // update.
    if (columns.empty()) // nothing to change
        return "SELECT ?";
    return "UPDATE " + quote(cls.name()) + " SET " + joined(cls, columns, "$ = ?") + " WHERE " +
           idColumn + " = ?";
}

} // namespace

ClassSql::ClassSql(const RecordClass& cls) {
    const auto& fields = cls.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Fields name (plain), parent (link) and tags (list) give columns {0, 1}, plainColumns
        // {0}, links {1} and lists {2}. A list has no column because its elements live in a table
        // of their own.
        switch (fields[i].kind()) {
        case FieldKind::List:
            lists.push_back(i);
            break;
        case FieldKind::Link:
            links.push_back(i);
            columns.push_back(i);
            break;
        default:
            plainColumns.push_back(i);
            columns.push_back(i);
        }
    }
    const std::string table = quote(cls.name());
    select = "SELECT r." + std::string(idColumn) +
             (columns.empty() ? "" : ", " + joined(cls, columns, "r.$")) + " FROM " + table + " r";
    // Without the alias: a statement that names fewer things is quicker to prepare.
    selectById = "SELECT " + std::string(idColumn) +
                 (columns.empty() ? "" : ", " + joined(cls, columns, "$")) + " FROM " + table +
                 " WHERE " + idColumn + " = ?";
    for (std::size_t i : lists) {
        const std::string list = listTable(cls.name(), fields[i].name());
        listSelect.push_back("SELECT target FROM " + list + " WHERE owner = ? ORDER BY pos");
        listSelectAll.push_back("SELECT owner, target FROM " + list + " ORDER BY owner, pos");
    }
}

void ClassSql::addWrites(const RecordClass& cls) {
    // The list and link texts are appended below, so a second pass would double them and break
    // their match with lists and links.
    if (hasWrites)
        return;
    hasWrites = true;
    const auto& fields = cls.fields();
    const std::string table = quote(cls.name());
    // IS also finds a row whose key is NULL, which "=" would never match.
    if (const Field* key = cls.primaryKey())
        findByKey = "SELECT " + std::string(idColumn) + " FROM " + table + " WHERE " +
                    quote(key->name()) + " IS ?";
    rowExists =
        "SELECT " + std::string(idColumn) + " FROM " + table + " WHERE " + idColumn + " = ?";
    if (cls.primaryKey()) {
        upsert = upsertSql(cls, columns);
        upsertPlain = upsertSql(cls, plainColumns);
    }
    insert = insertSql(cls, columns);
    insertPlain = insertSql(cls, plainColumns);
    // One placeholder more than there are columns: the first is for the row id.
    insertWithId = "INSERT INTO " + table + " (" + std::string(idColumn) +
                   (columns.empty() ? "" : ", " + joined(cls, columns, "$")) + ") VALUES (" +
                   placeholders(columns.size() + 1) + ")";
    update = updateSql(cls, columns);
    updatePlain = updateSql(cls, plainColumns);
    for (std::size_t i : lists) {
        const std::string list = listTable(cls.name(), fields[i].name());
        listDelete.push_back("DELETE FROM " + list + " WHERE owner = ?");
        listInsert.push_back("INSERT INTO " + list + " (owner, pos, target) VALUES (?, ?, ?)");
    }
    // The new target is parameter 1 and the row to change is parameter 2.
    for (std::size_t i : links)
        linkUpdate.push_back("UPDATE " + table + " SET " + quote(fields[i].name()) + " = ? WHERE " +
                             idColumn + " = ?");
}

} // namespace platform::objectstore::internal
