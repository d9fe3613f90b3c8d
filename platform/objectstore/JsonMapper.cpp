/*
 * Converts between records and JSON by walking the fields that each record class describes.
 * Reading goes through map, which calls make and makeList for nested objects, and these call map
 * again; input that does not fit leaves the field as it was. Writing goes through GraphWriter,
 * which serves both the mapper's JSON form and the dictionary form and stops at cycles and at a
 * depth limit.
 */
#include "platform/objectstore/JsonMapper.h"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace platform::objectstore {

using json::Json;

std::optional<Value> lenientJsonValue(const Field& field, const Json& value) {
    switch (field.kind()) {
    case FieldKind::Text:
    case FieldKind::OptionalText:
        if (value.is_string())
            return value.get<std::string>();
        break;
    case FieldKind::Int64:
        // is_number_integer is also true for unsigned numbers, which need the range check below:
        // 9223372036854775808 is one too large and yields no value.
        if (value.is_number_integer() && !value.is_number_unsigned())
            return value.get<std::int64_t>();
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.get<std::uint64_t>());
        if (value.is_number_float()) {
            const double d = value.get<double>();
            // Accepts whole numbers only: 3.0 gives 3, while 3.5 gives nothing. The upper bound is
            // exclusive because 2^63 does not fit an int64 although -2^63 does, and casting a
            // value out of range is undefined. NaN and infinities fail these tests too.
            if (std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
                return static_cast<std::int64_t>(d);
        }
        break;
    case FieldKind::Double:
        // Integers are accepted as well, so 3 reads as 3.0.
        if (value.is_number())
            return value.get<double>();
        break;
    case FieldKind::Bool:
        if (value.is_boolean())
            return value.get<bool>();
        break;
    // The number is seconds from the clock's epoch, fractions included, the same form plainJson
    // writes.
    case FieldKind::Date:
        // Within what the clock's nanoseconds can hold (about the years 1678 to 2262).
        if (value.is_number() && std::fabs(value.get<double>()) < 9.2e9)
            return Date(std::chrono::duration_cast<Date::duration>(
                std::chrono::duration<double>(value.get<double>())));
        break;
    case FieldKind::Link:
    case FieldKind::List:
        break;
    }
    return std::nullopt;
}

// Updates an existing record in place: a key missing from the object leaves its field untouched.
void JsonMapper::map(Record& record, const Json& object) const {
    if (!object.is_object())
        return;
    const RecordClass& cls = record.recordClass();
    for (std::size_t index : cls.mappingOrder()) {
        const Field& field = cls.fields()[index];
        if (!field.jsonKey())
            continue;
        auto it = object.find(*field.jsonKey());
        if (it == object.end())
            continue;
        switch (field.kind()) {
        case FieldKind::Link:
            // A nested object becomes a new record that replaces the link's target instead of
            // being merged into it. JSON null is not an object, so it does not clear the link.
            if (it->is_object())
                field.set(record, make(field.target(), *it));
            break;
        case FieldKind::List:
            // An empty array empties the list, whereas a value that is not an array leaves it
            // alone.
            if (auto list = makeList(field.target(), *it))
                field.set(record, std::move(*list));
            break;
        default:
            if (auto value = reader_(field, *it))
                field.set(record, std::move(*value));
        }
    }
}

RecordPtr JsonMapper::make(const RecordClass& cls, const Json& object) const {
    RecordPtr record = cls.create();
    map(*record, object);
    return record;
}

std::optional<RecordList> JsonMapper::makeList(const RecordClass& element,
                                               const Json& array) const {
    if (!array.is_array())
        return std::nullopt;
    RecordList list;
    // Items that are not objects are dropped, so [{}, null, 3] gives a list of one record.
    for (const Json& item : array)
        if (item.is_object())
            list.push_back(make(element, item));
    return list;
}

namespace {

Json plainJson(const Value& value) {
    if (auto* s = std::get_if<std::string>(&value))
        return *s;
    if (auto* i = std::get_if<std::int64_t>(&value))
        return *i;
    if (auto* d = std::get_if<double>(&value))
        return *d;
    if (auto* b = std::get_if<bool>(&value))
        return *b;
    if (auto* date = std::get_if<Date>(&value))
        return std::chrono::duration<double>(date->time_since_epoch()).count();
    // Reached for an empty value, a link or a list, which write handles before calling here.
    return nullptr;
}

// Writes records as JSON objects, following links and lists, keyed by JSON key (mapper) or by
// field name (dictionary form).
class GraphWriter {
public:
    explicit GraphWriter(bool byJsonKey) : byJsonKey_(byJsonKey) {}

    Json write(const Record& record, int depth) {
        // The depth test comes first so that a record is inserted only when its links will be
        // followed. In a cycle A to B to A, the inner A finds itself on the path and is written
        // with its plain fields, empty lists and no links.
        const bool full = depth < maxGraphDepth && onPath_.insert(&record).second;
        Json object = Json::object();
        for (const Field& field : record.recordClass().fields()) {
            if (byJsonKey_ && !field.jsonKey())
                continue;
            const std::string& key = byJsonKey_ ? *field.jsonKey() : field.name();
            const Value value = field.get(record);
            if (field.kind() == FieldKind::List) {
                Json array = Json::array();
                if (full)
                    for (const RecordPtr& element : std::get<RecordList>(value))
                        if (element)
                            array.push_back(write(*element, depth + 1));
                // A list's key is written even when the list is empty or was not followed, whereas
                // a null link or an empty value leaves its key out.
                object[key] = std::move(array);
            } else if (field.kind() == FieldKind::Link) {
                const RecordPtr& target = std::get<RecordPtr>(value);
                if (full && target)
                    object[key] = write(*target, depth + 1);
            } else if (!std::holds_alternative<std::monostate>(value)) {
                object[key] = plainJson(value);
            }
        }
        // Only the call that inserted the record removes it, so an inner repeat cannot unmark its
        // ancestor. Removal lets a record shared by two siblings be written in full under both.
        if (full)
            onPath_.erase(&record);
        return object;
    }

private:
    bool byJsonKey_;
    std::unordered_set<const Record*> onPath_;
};

} // namespace

Json JsonMapper::toJson(const Record& record) const {
    return GraphWriter(true).write(record, 0);
}

// Null entries are skipped, so the array can be shorter than the list. Each record starts with a
// fresh path and depth 0.
Json JsonMapper::toJson(const RecordList& records) const {
    Json array = Json::array();
    for (const RecordPtr& record : records)
        if (record)
            array.push_back(toJson(*record));
    return array;
}

// Keyed by field name, so fields without a JSON key are included too.
Json toDictionary(const Record& record) {
    return GraphWriter(false).write(record, 0);
}

} // namespace platform::objectstore
