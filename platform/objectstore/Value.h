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

// A list field read in place: its records without copying the list.
class ListView {
public:
    using Count = std::size_t (*)(const void*);
    using At = const Record* (*)(const void*, std::size_t);

    ListView() = default;
    ListView(const void* list, Count count, At at) : list_(list), count_(count), at_(at) {}

    std::size_t size() const { return list_ ? count_(list_) : 0; }
    // May be null (an empty pointer in the list).
    const Record* operator[](std::size_t index) const { return at_(list_, index); }

private:
    const void* list_ = nullptr;
    Count count_ = nullptr;
    At at_ = nullptr;
};

// A field value read in place, with the alternatives of Value in the same order: a text is a
// pointer to the member, a link the record it refers to (null when empty), a list a ListView.
// Valid while the record lives and the field is left unchanged.
using ValueView = std::variant<std::monostate, const std::string*, std::int64_t, double, bool,
                               Date, const Record*, ListView>;

// "text", "optionalText", "int64", "double", "bool", "date", "link", "list".
const char* kindName(FieldKind kind);

inline bool isRelation(FieldKind kind) {
    return kind == FieldKind::Link || kind == FieldKind::List;
}

} // namespace platform::objectstore
