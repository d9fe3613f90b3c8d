/*
 * Converts between raw text and the escaped forms used in request bodies. The form functions build
 * on the percent functions: formEncode() escapes each name and value before joining them, and
 * formDecode() splits first and unescapes afterwards, so that an escaped "&" or "=" inside a value
 * is not taken for a separator.
 */
#include "platform/http/HttpBody.h"

#include "platform/text/Ascii.h"

#include <algorithm>

namespace platform {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) { return text::asciiHexValue(c); }

} // namespace

std::string percentEncode(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type keeps bytes from 0x80 up positive, so the shift gives a valid index: 0xC3
    // yields 12 and 3, written "%C3".
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            out += char(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2 and fails at 0 + 2 >= 2, while
            // "%41" has size 3 and gives "A".
            if (i + 2 >= text.size())
                return std::nullopt;
            const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
            if (high < 0 || low < 0)
                return std::nullopt;
            out += char(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string formEncode(const FormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        // Every field writes at least "=", so the output is empty only before the first one, even
        // when names are empty.
        if (!out.empty())
            out += '&';
        out += percentEncode(name);
        out += '=';
        out += percentEncode(value);
    }
    return out;
}

std::optional<FormFields> formDecode(std::string_view body) {
    FormFields fields;
    while (!body.empty()) {
        const auto amp = body.find('&');
        const auto pair = body.substr(0, amp);
        body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
        // Doubled or trailing separators add no field: "a=1&&b=2&" gives two.
        if (pair.empty())
            continue;
        std::string text(pair); // a form writes a space as '+'
        // Done before unescaping, so that a real plus sign, sent as "%2B", survives.
        std::replace(text.begin(), text.end(), '+', ' ');
        // Only the first "=" separates: "a=b=c" gives the value "b=c", and "a" alone gives an
        // empty value.
        const auto eq = text.find('=');
        auto name = percentDecode(std::string_view(text).substr(0, eq));
        auto value = percentDecode(eq == std::string::npos ? std::string_view{}
                                                           : std::string_view(text).substr(eq + 1));
        if (!name || !value)
            return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

std::optional<std::string> jsonBody(const json::Json& value) {
    try {
        return value.dump();
    } catch (const json::Json::exception&) {
        return std::nullopt;
    }
}

} // namespace platform
