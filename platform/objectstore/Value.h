#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace platform::objectstore {

class Record;
class RecordClass;

// A point in time; stored with microsecond precision.
using Date = std::chrono::system_clock::time_point;

using RecordPtr = std::shared_ptr<Record>;
using RecordList = std::vector<RecordPtr>;

// What a field holds. A field's C++ member type decides its kind:
//   std::string -> Text, std::optional<std::string> -> OptionalText, std::int64_t -> Int64,
//   double -> Double, bool -> Bool, Date -> Date, std::shared_ptr<T> -> Link (to one record of
//   class T, may be empty), std::vector<std::shared_ptr<T>> -> List (ordered, never absent).
enum class FieldKind { Text, OptionalText, Int64, Double, Bool, Date, Link, List };

// A field value read or written by name. An absent optional text is std::monostate; an absent
// link is an empty RecordPtr (std::monostate is accepted for it too).
using Value = std::variant<std::monostate, std::string, std::int64_t, double, bool, Date, RecordPtr,
                           RecordList>;

// "text", "optionalText", "int64", "double", "bool", "date", "link", "list".
const char* kindName(FieldKind kind);

inline bool isRelation(FieldKind kind) {
    return kind == FieldKind::Link || kind == FieldKind::List;
}

} // namespace platform::objectstore
