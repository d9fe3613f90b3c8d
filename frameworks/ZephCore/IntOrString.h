#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zephcore {

// A value that the inventory sends either as a whole number or as a text.
class IntOrString {
public:
    explicit IntOrString(std::int64_t value) : value_(value) {}
    explicit IntOrString(std::string value) : value_(std::move(value)) {}

    bool isInt() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isString() const { return !isInt(); }
    // The integer case's value, or nothing for a text.
    std::optional<std::int64_t> intValue() const;
    // The text case's value, or nothing for an integer.
    std::optional<std::string> stringValue() const;

    // The value as text: the text itself, or the integer's decimal digits ("-12", "0").
    std::string text() const;

    // A whole number gives the integer case, a string the text case; anything else (a
    // fraction, a Boolean, null, an object, a list) throws platform::json::DecodeError.
    static IntOrString fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    friend bool operator==(const IntOrString&, const IntOrString&) = default;

private:
    std::variant<std::int64_t, std::string> value_;
};

} // namespace zephcore
