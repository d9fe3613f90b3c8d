#pragma once

#include "platform/objectstore/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::objectstore::internal {

class SqlConnection;

// SQL names of the stored schema. Each record class has a table named after the class with an
// integer row id "__id" (the store's own order) and one column per plain field or link (a link
// holds the target's row id); each list field has a table "<Class>.<field>" of (owner, pos,
// target) rows. The store's own tables start with "__objectstore_".
inline constexpr const char* idColumn = "\"__id\"";
std::string quote(std::string_view identifier);
std::string listTable(std::string_view className, std::string_view field);

struct StoredField {
    std::string name;
    FieldKind kind;
    std::string target; // class of a link or list
};

struct StoredClass {
    std::string name;
    std::optional<std::string> primaryKey;
    std::vector<StoredField> fields;
};

// What the open file holds: every record class it has ever stored (in the order they were
// first stored) with their fields, read from the store's catalog tables.
class Catalog {
public:
    // Creates the store's own tables and brings the file up to `classes`: a class the file lacks
    // gets its tables, a field it lacks is added (existing records read its default). Throws
    // StoreFailure(SchemaMismatch) when a stored field has another kind or target, or the
    // primary key differs. Runs inside the caller's write transaction.
    static void migrate(SqlConnection& db, const std::vector<const RecordClass*>& classes);

    static Catalog load(SqlConnection& db);
    // Whether the file holds the store's own tables. Reads only.
    static bool hasStoreTables(SqlConnection& db);
    // True when the file holds the store's tables and every class and field as declared, so
    // that opening it needs no write. Reads only.
    static bool matches(SqlConnection& db, const std::vector<const RecordClass*>& classes,
                        Catalog& loaded);
    // A digest of the declared classes (names, primary keys, fields with their kinds and
    // targets, in order), the same in every process: a file stored with this digest holds
    // every class and field as declared.
    static std::int64_t digest(const std::vector<const RecordClass*>& classes);

    const std::vector<StoredClass>& classes() const { return classes_; }
    const StoredClass* find(std::string_view name) const;

    struct Reference {
        std::string owner; // class holding the link or list
        std::string field;
        bool list;
    };
    // Links and lists of every stored class that refer to records of `className`.
    const std::vector<Reference>& referencesTo(const std::string& className) const;

private:
    std::vector<StoredClass> classes_;
    std::unordered_map<std::string, std::vector<Reference>> references_;
};

} // namespace platform::objectstore::internal
