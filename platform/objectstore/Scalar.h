#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace platform::objectstore {

// A value compared in a predicate: null, a Boolean, an integer, a real or a text. Always bound
// as an SQL parameter, never written into SQL text.
class Scalar {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

    Scalar(std::nullptr_t) {}
    Scalar(bool value) : value_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) Scalar(I value) : value_(static_cast<std::int64_t>(value)) {}
    Scalar(double value) : value_(value) {}
    Scalar(std::string value) : value_(std::move(value)) {}
    Scalar(std::string_view value) : value_(std::string(value)) {}
    Scalar(const char* value) : value_(std::string(value)) {}

    const Storage& storage() const { return value_; }
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }

    // For diagnostics: null, true, 42, 1.5, 'text'.
    std::string description() const;

    friend bool operator==(const Scalar&, const Scalar&) = default;

private:
    Storage value_;
};

} // namespace platform::objectstore
