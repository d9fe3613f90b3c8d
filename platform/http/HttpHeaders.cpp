/*
 * Stores header fields in arrival order and searches them from the front, comparing names without
 * regard to ASCII case. Names are kept as `add` receives them; the spelling is not normalized
 * here.
 */
#include "platform/http/HttpHeaders.h"

#include "platform/text/Ascii.h"

namespace platform {


bool HttpHeaders::namesEqual(std::string_view a, std::string_view b) {
    return text::equalsIgnoringAsciiCase(a, b);
}

void HttpHeaders::add(std::string name, std::string value) {
    fields_.push_back({std::move(name), std::move(value)});
}

std::optional<std::string> HttpHeaders::value(std::string_view name) const {
    for (const auto& field : fields_)
        if (namesEqual(field.name, name))
            return field.value;
    // Differs from a field that is present with an empty value, which gives an empty string.
    return std::nullopt;
}

std::vector<std::string> HttpHeaders::values(std::string_view name) const {
    std::vector<std::string> result;
    for (const auto& field : fields_)
        if (namesEqual(field.name, name))
            result.push_back(field.value);
    return result;
}

std::string HttpHeaders::canonicalName(std::string_view name) {
    std::string result(name);
    bool startOfWord = true;
    for (char& c : result) {
        c = startOfWord ? text::asciiUppercase(c) : text::asciiLowercase(c);
        // A hyphen makes the next character start a word: "x-request-id" becomes "X-Request-Id".
        startOfWord = c == '-';
    }
    return result;
}

} // namespace platform
