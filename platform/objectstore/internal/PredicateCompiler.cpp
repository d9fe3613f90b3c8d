/*
 * Turns a predicate into SQL text over one table alias, together with the values for its question
 * marks. compilePredicate gives each comparison a Compiler of its own and joins the results with
 * AND. A Compiler splits the key path, nests one subquery per link or list, and ends at the last
 * field, where the values are converted to the form that field is stored in. Question marks are
 * matched by position, so values are appended in the order their marks appear, and bindAll counts
 * on that order. Whatever does not fit the class ends in a StoreFailure.
 */
#include "platform/objectstore/internal/PredicateCompiler.h"

#include "platform/objectstore/TextCase.h"
#include "platform/objectstore/internal/SqlConnection.h"

#include "platform/json/Json.h"
#include "platform/objectstore/ObjectStoreError.h"
#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/internal/Catalog.h"
#include "platform/objectstore/internal/SqlError.h"
#include "platform/objectstore/internal/SqlStatement.h"

namespace platform::objectstore::internal {

namespace {

class Compiler {
public:
    Compiler(const Predicate::Comparison& comparison, std::vector<Parameter>& parameters)
        : comparison_(comparison), parameters_(parameters) {}

    // Splits the key path at its dots and compiles it from the root: "a.b" becomes the hops "a"
    // and "b". Parameters are appended as a side effect.
    std::string compile(const RecordClass& root, std::string_view alias) {
        std::vector<std::string> hops;
        std::size_t start = 0;
        const std::string& path = comparison_.keyPath;
        while (true) {
            const std::size_t dot = path.find('.', start);
            // On the last hop `dot` is npos, so the length runs past the end and substr cuts it to
            // what is left.
            hops.push_back(path.substr(start, dot - start));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        std::string sql = condition(root, std::string(alias), hops, 0);
        // condition() sets crossedList_, so this test has to come after it.
        if (comparison_.any && !crossedList_)
            invalid("ANY needs a key path through a list");
        return sql;
    }

private:
    [[noreturn]] void invalid(const std::string& why) const {
        throw StoreFailure(makeError(ObjectStoreError::InvalidPredicate,
                                     "predicate " + comparison_.keyPath + ": " + why));
    }

    // Compiles the path from `hop` on, recursing once per relation. Quoting aside, path a.b with
    // alias r and a link `a` gives r.a IN (SELECT t1.id FROM target t1 WHERE t1.b IS ?). A record
    // whose link is empty does not match, even when b is compared with null.
    std::string condition(const RecordClass& cls, const std::string& alias,
                          const std::vector<std::string>& hops, std::size_t hop) {
        const Field* field = cls.field(hops[hop]);
        if (!field)
            invalid("class " + cls.name() + " has no field '" + hops[hop] + "'");
        const std::string column = alias + "." + quote(field->name());
        if (hop + 1 == hops.size())
            return terminal(*field, column);
        if (!isRelation(field->kind()))
            invalid(field->name() + " is neither a link nor a list");
        const RecordClass& target = field->target();
        // Counted up before the recursion, so the outer subquery is t1 and the one inside it t2.
        const std::string inner = "t" + std::to_string(++aliases_);
        const std::string select = "SELECT " + inner + "." + idColumn + " FROM " +
                                   quote(target.name()) + " " + inner + " WHERE " +
                                   condition(target, inner, hops, hop + 1);
        if (field->kind() == FieldKind::Link)
            return column + " IN (" + select + ")";
        crossedList_ = true;
        // The list's table pairs owners with targets, so a record matches when at least one
        // element does, and an empty list never matches.
        return alias + "." + idColumn + " IN (SELECT owner FROM " +
               listTable(cls.name(), field->name()) + " WHERE target IN (" + select + "))";
    }

    std::string terminal(const Field& field, const std::string& column) {
        if (!comparison_.in) {
            parameters_.push_back(convert(field, comparison_.values.front()));
            // IS rather than =, because = with a null on either side is not true in SQL, while IS
            // lets null match null.
            if (!comparison_.ignoringCase)
                return column + " IS ?";
            if (field.kind() != FieldKind::Text && field.kind() != FieldKind::OptionalText)
                invalid("only texts compare ignoring case");
            // Both sides upper-cased by Unicode's case mapping (SqlConnection registers it).
            if (auto* text = std::get_if<std::string>(&parameters_.back()))
                *text = uppercasedText(*text);
            return std::string(upperFunction) + "(" + column + ") IS ?";
        }
        // All non-null values travel as one JSON array in a single parameter, so three values and
        // thirty give the same SQL text.
        json::Json values = json::Json::array();
        bool null = false;
        for (const Scalar& value : comparison_.values) {
            Parameter p = convert(field, value);
            // Null is kept out of the array, since IN never finds a null; it becomes an IS NULL
            // test of its own.
            if (std::holds_alternative<std::monostate>(p))
                null = true;
            else
                std::visit(
                    [&](const auto& v) {
                        // std::visit instantiates this for each alternative, so the empty one must
                        // be compiled out though it cannot arrive here.
                        if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                            values.push_back(v);
                    },
                    p);
        }
        std::string sql;
        if (!values.empty()) {
            parameters_.push_back(json::dump(values));
            sql = column + " IN (SELECT value FROM json_each(?))";
        }
        if (null)
            sql += (sql.empty() ? "" : " OR ") + column + " IS NULL";
        // The values 1 and null give (c IN (SELECT value FROM json_each(?)) OR c IS NULL); null
        // alone gives (c IS NULL) and no parameter. With no values the condition is 0, which
        // matches nothing.
        return sql.empty() ? "0" : "(" + sql + ")";
    }

    // Converts a value to the form the field's column holds, and refuses a pair of types not
    // listed here: a double against an Int64 field fails even when it is whole.
    Parameter convert(const Field& field, const Scalar& value) const {
        const Scalar::Storage& v = value.storage();
        const auto mismatch = [&]() -> Parameter {
            invalid(value.description() + " cannot be compared with " + kindName(field.kind()) +
                    " field " + field.name());
        };
        switch (field.kind()) {
        case FieldKind::Text:
        case FieldKind::OptionalText:
            if (auto* s = std::get_if<std::string>(&v))
                return *s;
            if (value.isNull() && field.kind() == FieldKind::OptionalText)
                return std::monostate{};
            return mismatch();
        case FieldKind::Int64:
            if (auto* i = std::get_if<std::int64_t>(&v))
                return *i;
            return mismatch();
        case FieldKind::Double:
            if (auto* d = std::get_if<double>(&v))
                return *d;
            // Integers beyond 2^53 may be rounded here.
            if (auto* i = std::get_if<std::int64_t>(&v))
                return static_cast<double>(*i);
            return mismatch();
        case FieldKind::Bool:
            if (auto* b = std::get_if<bool>(&v))
                return std::int64_t(*b ? 1 : 0);
            if (auto* i = std::get_if<std::int64_t>(&v))
                return *i;
            return mismatch();
        // A link can only be compared with null, which finds the records where it is empty.
        case FieldKind::Link:
            if (value.isNull())
                return std::monostate{};
            return mismatch();
        // A path that ends in a date or a list is refused whatever the value.
        case FieldKind::Date:
        case FieldKind::List:
            break;
        }
        return mismatch();
    }

    const Predicate::Comparison& comparison_;
    std::vector<Parameter>& parameters_;
    int aliases_ = 0;
    bool crossedList_ = false;
};

} // namespace

CompiledPredicate compilePredicate(const RecordClass& cls, const Predicate& predicate,
                                   std::string_view alias) {
    CompiledPredicate compiled;
    int term = 0;
    for (const Predicate::Comparison& comparison : predicate.terms()) {
        if (comparison.keyPath.empty())
            throw StoreFailure(makeError(ObjectStoreError::InvalidPredicate, "empty key path"));
        // Zero only for the first term, which needs no AND before it.
        if (term++)
            compiled.sql += " AND ";
        compiled.sql += "(" + Compiler(comparison, compiled.parameters).compile(cls, alias) + ")";
    }
    return compiled;
}

// Binds from index 1, as SQLite counts, so the condition's marks must be the first ones in the
// statement.
void bindAll(SqlStatement& statement, const std::vector<Parameter>& parameters) {
    int index = 1;
    for (const Parameter& p : parameters) {
        if (auto* i = std::get_if<std::int64_t>(&p))
            statement.bindInt64(index, *i);
        else if (auto* d = std::get_if<double>(&p))
            statement.bindDouble(index, *d);
        else if (auto* s = std::get_if<std::string>(&p))
            statement.bindText(index, *s);
        else
            statement.bindNull(index);
        ++index;
    }
}

} // namespace platform::objectstore::internal
