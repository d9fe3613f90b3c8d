/*
 * Holds one setting as a tree: a scalar, text, date or bytes, or an array or dictionary of further
 * values. Implicit constructors let callers pass plain C++ values, and the typed accessors match
 * the held type exactly, without conversion.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform {

using Data = std::vector<std::uint8_t>;
using Date = std::chrono::system_clock::time_point;

// One value of the user defaults database: a property-list value.
struct DefaultsValue {
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    std::variant<bool, std::int64_t, double, std::string, Date, Data, Array, Dictionary> value;

    // There is no empty state: a default value is false, and absence is expressed by an optional
    // around the value.
    DefaultsValue() : value(false) {}
    DefaultsValue(bool v) : value(v) {}
    DefaultsValue(int v) : value(std::int64_t{v}) {}
    DefaultsValue(long v) : value(std::int64_t{v}) {}
    DefaultsValue(long long v) : value(std::int64_t{v}) {}
    DefaultsValue(double v) : value(v) {}
    DefaultsValue(std::string v) : value(std::move(v)) {}
    // Without this overload a string literal would convert to bool. The pointer must not be null.
    DefaultsValue(const char* v) : value(std::string(v)) {}
    DefaultsValue(Date v) : value(v) {}
    DefaultsValue(Data v) : value(std::move(v)) {}
    DefaultsValue(Array v) : value(std::move(v)) {}
    DefaultsValue(Dictionary v) : value(std::move(v)) {}

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T* get() const { return std::get_if<T>(&value); }

    // The types must match too: integer 1 and real 1.0 are unequal.
    friend bool operator==(const DefaultsValue& a, const DefaultsValue& b) {
        return a.value == b.value;
    }
};

using DefaultsArray = DefaultsValue::Array;
using DefaultsDictionary = DefaultsValue::Dictionary;

} // namespace platform
