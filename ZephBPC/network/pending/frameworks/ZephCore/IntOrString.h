/*
 * Holds a 64-bit integer or a text and remembers which, from construction or decoding through to
 * encoding. The typed getters give nullopt for the other kind, while text() works for both.
 */
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zephcore {

class IntOrString {
public:
    explicit IntOrString(std::int64_t value) : value_(value) {}
    explicit IntOrString(std::string value) : value_(std::move(value)) {}

    bool isInt() const { return std::holds_alternative<std::int64_t>(value_); }
    bool isString() const { return !isInt(); }
    std::optional<std::int64_t> intValue() const;
    std::optional<std::string> stringValue() const;
    std::string text() const;

    static IntOrString fromJson(const nlohmann::json& json);
    nlohmann::json toJson() const;

    // The kind counts as well as the content, so the number 5 and the text "5" are unequal.
    friend bool operator==(const IntOrString&, const IntOrString&) = default;

private:
    std::variant<std::int64_t, std::string> value_;
};

} // namespace zephcore
