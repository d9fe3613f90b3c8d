#pragma once

#include "platform/json/Json.h"

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace devservice {

// Compact JSON text written from a parser's events, as the JSON library prints a value, but for
// numbers with a fraction or an exponent, which keep the text they were read from.
class CompactJsonText {
public:
    // A literal (null, true, false) or a number, in its JSON form.
    void literal(std::string_view text) {
        separate();
        text_ += text;
    }
    void string(std::string_view value) {
        separate();
        quote(value);
    }
    void key(std::string_view name) {
        separate();
        quote(name);
        text_ += ':';
        needsComma_ = false;
    }
    // '{' or '[', and the matching '}' or ']'.
    void open(char bracket) {
        separate();
        text_ += bracket;
        needsComma_ = false;
    }
    void close(char bracket) {
        text_ += bracket;
        needsComma_ = true;
    }

    void reserve(std::size_t size) { text_.reserve(size); }
    // Starts afresh, keeping the room reserved.
    void clear() {
        text_.clear();
        needsComma_ = false;
    }
    // The text, the writer starting afresh.
    std::string take();

private:
    void separate() {
        if (needsComma_)
            text_ += ',';
        needsComma_ = true;
    }
    void quote(std::string_view value);

    std::string text_;
    bool needsComma_ = false;
};

// A reader of a parser's events that is handed every value but a string, an object and an array
// as its JSON text (numbers with a fraction or an exponent as they were read); binary values and
// parse errors end the parse.
class SaxTextReader : public nlohmann::json_sax<platform::json::Json> {
public:
    bool null() override { return literal("null"); }
    bool boolean(bool value) override { return literal(value ? "true" : "false"); }
    bool number_integer(number_integer_t value) override { return integer(value); }
    bool number_unsigned(number_unsigned_t value) override { return integer(value); }
    bool number_float(number_float_t, const string_t& text) override { return literal(text); }
    bool binary(binary_t&) override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

protected:
    virtual bool literal(std::string_view text) = 0;

private:
    template <class Integer> bool integer(Integer value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        return literal(std::string_view(digits, std::size_t(end - digits)));
    }
};

// The compact text of the member `name` of the JSON object `text` (its last value when given
// twice), read in one pass that builds no document; nothing when `text` is not an object, has
// no such member or nests deeper than a parsed document may.
std::optional<std::string> compactMember(const std::string& text, std::string_view name);

} // namespace devservice
