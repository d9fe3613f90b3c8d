#pragma once

#include "app/cloud/FieldMap.h"
#include "app/cloud/Timestamp.h"
#include "platform/json/Json.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// One field value of a cloud document: null, a Boolean, an integer, a real number, a text, a
// timestamp, a list or a map of further values.
class DocumentValue {
public:
    using Array = std::vector<DocumentValue>;
    using Map = FieldMap<DocumentValue>;
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string,
                                 Timestamp, Array, Map>;

    DocumentValue() : value_(nullptr) {}
    DocumentValue(std::nullptr_t) : value_(nullptr) {}
    DocumentValue(bool value) : value_(value) {}
    DocumentValue(int value) : value_(std::int64_t{value}) {}
    DocumentValue(std::int64_t value) : value_(value) {}
    DocumentValue(double value) : value_(value) {}
    DocumentValue(std::string value) : value_(std::move(value)) {}
    DocumentValue(const char* value) : value_(std::string(value)) {}
    DocumentValue(Timestamp value) : value_(value) {}
    DocumentValue(Array value) : value_(std::move(value)) {}
    DocumentValue(Map value) : value_(std::move(value)) {}

    const Storage& storage() const { return value_; }
    template <typename T> bool is() const { return std::holds_alternative<T>(value_); }
    // The value as T, or nullptr when it holds another kind.
    template <typename T> const T* get() const { return std::get_if<T>(&value_); }

    // The value as plain JSON for decoding into typed values: a timestamp becomes
    // {"seconds", "nanos"}, everything else its JSON counterpart.
    platform::json::Json toJson() const;

    friend bool operator==(const DocumentValue& a, const DocumentValue& b) {
        return a.value_ == b.value_;
    }

private:
    Storage value_;
};

// The fields of a document by name.
using DocumentData = DocumentValue::Map;
