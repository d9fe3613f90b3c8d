/*
 * Reads a class's table straight from SQL, passing rows or list entries to a callback instead of
 * building records. rows() selects the records matching a predicate and exposes their columns
 * through Row; listElements() goes through one list field for all owners. Both walk a prepared
 * statement step by step.
 */
#include "platform/objectstore/TableReader.h"

#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/Engine.h"
#include "platform/objectstore/internal/PredicateCompiler.h"
#include "platform/objectstore/internal/RecordLoader.h"
#include "platform/objectstore/internal/SqlError.h"

namespace platform::objectstore {

using namespace internal;

std::int64_t TableReader::Row::id() const {
    return statement_.int64(0);
}

// Takes an index into the class's fields, not a column number. An index out of range, or a field
// without a column in the select, gives null.
Value TableReader::Row::value(std::size_t field) const {
    if (field >= columns_.size() || columns_[field] < 0)
        return std::monostate{};
    return columnValue(cls_.fields()[field].kind(), statement_, columns_[field]);
}

void TableReader::rows(const RecordClass& cls, const Predicate& where,
                       const std::function<void(const Row&)>& each) {
    engine_.requireDeclared(cls);
    const ClassSql& sql = engine_.sql(cls);
    const CompiledPredicate compiled = compilePredicate(cls, where, "r");
    std::string text = sql.select;
    if (!compiled.sql.empty())
        text += " WHERE " + compiled.sql;
    text += " ORDER BY r." + std::string(idColumn);
    // Maps field index to result column. Column 0 is the row id, so fields start at 1: if
    // sql.columns is {0, 2} in a class of three fields, this becomes {1, -1, 2}.
    std::vector<int> columns(cls.fields().size(), -1);
    int column = 1;
    for (std::size_t field : sql.columns)
        columns[field] = column++;
    SqlStatement& statement = engine_.db().statement(text);
    bindAll(statement, compiled.parameters);
    // One Row serves the whole loop and reads whatever row the statement is on, so a callback must
    // take the values it needs before it returns.
    const Row row(cls, statement, columns);
    while (statement.step())
        each(row);
}

void TableReader::listElements(
    const RecordClass& cls, std::size_t field,
    const std::function<void(std::int64_t owner, std::int64_t element)>& each) {
    engine_.requireDeclared(cls);
    const ClassSql& sql = engine_.sql(cls);
    // The position found in sql.lists also selects the matching query in sql.listSelectAll, so the
    // two must stay in the same order.
    std::size_t which = 0;
    while (which < sql.lists.size() && sql.lists[which] != field)
        ++which;
    if (which == sql.lists.size())
        throw StoreFailure(makeError(ObjectStoreError::InvalidPredicate,
                                     "field " + std::to_string(field) + " of " + cls.name() +
                                         " is not a list"));
    SqlStatement& elements = engine_.db().statement(sql.listSelectAll[which]);
    while (elements.step())
        each(elements.int64(0), elements.int64(1));
}

} // namespace platform::objectstore
