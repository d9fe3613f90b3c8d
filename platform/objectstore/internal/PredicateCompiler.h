#pragma once

#include "platform/objectstore/Predicate.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform::objectstore {
class RecordClass;
}

namespace platform::objectstore::internal {

class SqlStatement;

using Parameter = std::variant<std::monostate, std::int64_t, double, std::string>;

// A predicate as an SQL condition over the table aliased `alias`, and the values for its
// parameters. The SQL text depends only on the predicate's shape, never on its values.
struct CompiledPredicate {
    std::string sql; // empty when the predicate matches every record
    std::vector<Parameter> parameters;
};

// Throws StoreFailure(InvalidPredicate) when the predicate does not fit the class.
CompiledPredicate compilePredicate(const RecordClass& cls, const Predicate& predicate,
                                   std::string_view alias);

void bindAll(SqlStatement& statement, const std::vector<Parameter>& parameters);

} // namespace platform::objectstore::internal
