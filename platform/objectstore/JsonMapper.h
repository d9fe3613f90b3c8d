#pragma once

#include "platform/json/Json.h"
#include "platform/objectstore/RecordClass.h"

#include <functional>
#include <optional>

namespace platform::objectstore {

// Reads one JSON value into a value for a plain field (never a link or a list). Nothing leaves
// the field as it is.
using JsonValueReader =
    std::function<std::optional<Value>(const Field& field, const json::Json& value)>;

// The default reader: text from a string; int64 from an integral number that fits (42 and 42.0,
// not 1.5); double from any number; bool from true or false; a date from a number of seconds
// since 1970. Null or a value of another type gives nothing.
std::optional<Value> lenientJsonValue(const Field& field, const json::Json& value);

// The JSON object mapper, driven by the record descriptors: each mapped field under its JSON
// key, in both directions; JSON is read into the fields in the class's mapping order (field
// order unless the descriptor gives another). Fields declared `notMapped` are skipped.
class JsonMapper {
public:
    explicit JsonMapper(JsonValueReader reader = lenientJsonValue) : reader_(std::move(reader)) {}

    // JSON to record. A plain field takes what the reader answers; a link takes a new record of
    // its class mapped from a JSON object; a list takes a new list of records mapped from the
    // objects of a JSON array (other elements are skipped), which replaces the field's list. An
    // absent key, a null or a value of another type leaves the field as it is. Does nothing
    // when `object` is not an object.
    void map(Record& record, const json::Json& object) const;
    // A new record of the class with its defaults, then mapped.
    RecordPtr make(const RecordClass& cls, const json::Json& object) const;
    template <class T> std::shared_ptr<T> make(const json::Json& object) const {
        return std::static_pointer_cast<T>(make(T::descriptor(), object));
    }
    // A list of records of the class from a JSON array; nothing for any other value.
    std::optional<RecordList> makeList(const RecordClass& element, const json::Json& array) const;

    // Record to JSON: every mapped field under its JSON key; an absent optional text or link is
    // left out, a list is an array (empty included), a date is seconds since 1970. A record
    // reached again through a cycle, or nested deeper than `maxGraphDepth`, is written with its
    // plain fields only.
    json::Json toJson(const Record& record) const;
    json::Json toJson(const RecordList& records) const;

private:
    JsonValueReader reader_;
};

// The record's dictionary form: every field under its own name (not its JSON key), in field
// order, mapped or not; an absent optional text or link has no entry; a link is the linked
// record's dictionary and a list an array of them (empty included). Cycles and depth are cut as
// in JsonMapper::toJson.
json::Json toDictionary(const Record& record);

// How deep links and lists are followed when a record is written as JSON.
inline constexpr int maxGraphDepth = 30;

} // namespace platform::objectstore
