#include "platform/log/LogText.h"

#include <algorithm>
#include <optional>

namespace platform {

namespace {

struct Decoded {
    char32_t point;
    std::size_t size;
};

// The character of the well-formed UTF-8 sequence at the start of `text` (no overlong forms,
// surrogates or values past U+10FFFF); nothing when there is none.
std::optional<Decoded> decode(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return Decoded{lead, 1};
    std::size_t size = 0;
    char32_t point = 0;
    char32_t least = 0;
    if ((lead & 0xe0) == 0xc0) {
        size = 2, point = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        size = 3, point = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        size = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (text.size() < size)
        return std::nullopt;
    for (std::size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xc0) != 0x80)
            return std::nullopt;
        point = (point << 6) | (next & 0x3f);
    }
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return std::nullopt;
    return Decoded{point, size};
}

// Characters that end a line or change how the rest of it reads, beyond the C0 controls.
bool isDisguising(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f ||
           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void appendHex(std::string& out, char32_t value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xf];
}

void appendEscapedByte(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        appendHex(out, byte, 2);
    }
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool isHex(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), isHexDigit);
}

// The size of the escape that `text` starts with, as `escaped` writes them ("\\", "\n", "\x1b",
// "\u{202e}", ...); 0 when it starts with none.
std::size_t escapeSize(std::string_view text) {
    if (text.size() < 2 || text[0] != '\\')
        return 0;
    switch (text[1]) {
    case '\\':
    case 'n':
    case 'r':
    case 't':
        return 2;
    case 'x':
        return text.size() >= 4 && isHex(text.substr(2, 2)) ? 4 : 0;
    case 'u': {
        const bool braced = text.size() >= 8 && text[2] == '{' && text[7] == '}';
        return braced && isHex(text.substr(3, 4)) ? 8 : 0;
    }
    default:
        return 0;
    }
}

// At most `length` characters of `text`, then "…" when there was more, with what could break or
// disguise a line escaped. With `keepsEscapes`, the escapes already in it stay, each counted as
// the one character it stands for, and a backslash of no escape stays too; without it, every
// backslash is escaped, so that an escape read in the result was made here.
std::string escaped(std::string_view text, std::size_t length, bool keepsEscapes) {
    std::string out;
    std::size_t taken = 0;
    while (!text.empty()) {
        if (taken == length) {
            out += "…";
            break;
        }
        ++taken;
        if (const auto size = keepsEscapes ? escapeSize(text) : 0) {
            out.append(text.substr(0, size));
            text.remove_prefix(size);
            continue;
        }
        const auto character = decode(text);
        if (!character) {
            appendEscapedByte(out, static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        if (character->point < 0x20 || character->point == 0x7f) {
            appendEscapedByte(out, static_cast<unsigned char>(character->point));
        } else if (character->point == '\\' && !keepsEscapes) {
            out += "\\\\";
        } else if (isDisguising(character->point)) {
            out += "\\u{";
            appendHex(out, character->point, 4);
            out += '}';
        } else {
            out.append(text.substr(0, character->size));
        }
        text.remove_prefix(character->size);
    }
    return out;
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeCharacter(char c) {
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isScheme(std::string_view text) {
    if (text.empty() || !isAsciiLetter(text.front()))
        return false;
    for (char c : text)
        if (!isSchemeCharacter(c))
            return false;
    return true;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// What ends an address quoted in running text, when no query follows.
bool endsAddress(char c) {
    return isSpace(c) || c == '\'' || c == '"' || c == '<' || c == '>' || c == '`';
}

// Punctuation that may close a sentence or a quote right after an address.
bool isClosingPunctuation(char c) {
    return c == '\'' || c == '"' || c == '`' || c == ')' || c == ']' || c == '>' || c == '.' ||
           c == ',' || c == ';' || c == ':' || c == '!';
}

} // namespace

std::string excerpt(std::string_view text, std::size_t length) {
    return escaped(text, length, false);
}

std::string lineOfExcerpts(std::string_view text, std::size_t length) {
    return escaped(text, length, true);
}

std::string addressForLog(std::string_view address) {
    const std::string_view rest = address.substr(0, address.find_first_of("?#"));
    const auto separator = rest.find("://");
    if (separator == std::string_view::npos || !isScheme(rest.substr(0, separator)))
        return excerpt(rest);
    const auto authorityStart = separator + 3;
    const auto pathStart = std::min(rest.find('/', authorityStart), rest.size());
    std::string_view host = rest.substr(authorityStart, pathStart - authorityStart);
    if (const auto at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    std::string named(rest.substr(0, authorityStart));
    named.append(host).append(rest.substr(pathStart));
    return excerpt(named);
}

std::string addressesForLog(std::string_view text) {
    std::string out;
    std::size_t copied = 0; // text before this offset is in `out`
    std::size_t search = 0;
    for (auto separator = text.find("://"); separator != std::string_view::npos;
         separator = text.find("://", search)) {
        search = separator + 3;
        auto start = separator;
        while (start > copied && isSchemeCharacter(text[start - 1]))
            --start;
        while (start < separator && !isAsciiLetter(text[start]))
            ++start;
        if (start == separator)
            continue;
        auto end = search;
        while (end < text.size() && !endsAddress(text[end]))
            ++end;
        const auto address = text.substr(start, end - start);
        if (const auto query = address.find_first_of("?#"); query != std::string_view::npos) {
            // A query may hold quote marks: it runs on to white space, but for the punctuation
            // that closes the sentence or the quote around the address.
            end = start + query;
            while (end < text.size() && !isSpace(text[end]))
                ++end;
            while (end > start + query + 1 && isClosingPunctuation(text[end - 1]))
                --end;
        }
        out += excerpt(text.substr(copied, start - copied), std::string_view::npos);
        out += addressForLog(address);
        copied = search = end;
    }
    out += excerpt(text.substr(copied), std::string_view::npos);
    return out;
}

} // namespace platform
