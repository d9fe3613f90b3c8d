/*
 * Splits a URL into parts, lets query items and path components be added, and joins the parts
 * again. The stored parts stay percent-encoded throughout: parse checks the text and keeps its
 * spelling, the append methods encode what they are given, and string only concatenates. Decoding
 * happens in queryItems alone, on copies.
 */
#include "app/core/URLComponents.h"

#include "app/core/UrlCharacters.h"

using namespace urlchars;

namespace {

// Bytes from 0x7F up are refused too, so non-ASCII letters pass only as percent escapes. Brackets
// and "%" depend on their place and are left to hasOnlyURLCharacters.
bool isNeverInURL(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
           c == '`' || c == '{' || c == '|' || c == '}';
}

bool hasOnlyURLCharacters(std::string_view text, bool bracketsAllowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isNeverInURL(c) || (!bracketsAllowed && (c == '[' || c == ']')))
            return false;
        if (c == '%') {
            // An escape needs two digits after the "%", so a text ending in "%4" is refused before
            // anything past its end is read.
            if (i + 2 >= text.size() || !isHex(static_cast<unsigned char>(text[i + 1])) ||
                !isHex(static_cast<unsigned char>(text[i + 2])))
                return false;
            i += 2;
        }
    }
    return true;
}

// Writes each byte that keep refuses as "%" and two upper-case digits, so the UTF-8 bytes C3 A9
// become "%C3%A9". Neither keep function here accepts "%", so text that is already encoded is
// encoded again: "%20" becomes "%2520".
template <typename Keep> std::string percentEncode(std::string_view text, Keep keep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // The unsigned type matters: a negative char would give a negative index into digits.
        const auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0x0F];
        }
    }
    return out;
}

bool keepInQueryPart(unsigned char c) {
    return isUnreserved(c) || c == '!' || c == '$' || c == '\'' || c == '(' || c == ')' ||
           c == '*' || c == ',' || c == ':' || c == '@' || c == '/' || c == '?';
}

// A "/" in a component stays a separator, so "a/b" adds two segments, while "?" and "#" are
// encoded and cannot start a query or fragment.
bool keepInPath(unsigned char c) {
    return isPchar(c) || c == '/';
}

// Expects a hexadecimal digit, which callers check with isHex. Setting bit 0x20 lowers the letter,
// so "F" gives 5 + 10 = 15.
int hexValue(unsigned char c) {
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

std::string percentEncodeQueryPart(std::string_view text) {
    return percentEncode(text, keepInQueryPart);
}

// A "%" without two digits is copied as it stands, and "+" is not turned into a space. The result
// is raw bytes and may hold control characters.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%' && i + 2 < text.size() && isHex(static_cast<unsigned char>(text[i + 1])) &&
            isHex(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(hexValue(static_cast<unsigned char>(text[i + 1])) * 16 +
                                     hexValue(static_cast<unsigned char>(text[i + 2])));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 ||
        !isAsciiAlpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    // A colon first met inside a path, as in "dir/a:b", fails here because "/" is no scheme
    // character.
    for (std::size_t i = 0; i < colon; ++i)
        if (!isSchemeChar(static_cast<unsigned char>(url[i])))
            return std::nullopt;

    URLComponents parts;
    parts.scheme_ = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);

    // The fragment is cut off first, then the query, then the authority, because "?" and "/" may
    // occur in a fragment and "/" in a query. From "//host/p?a=1&b#top" this takes "top", then
    // "a=1&b", then "host", and leaves the path "/p".
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        const std::string_view fragment = rest.substr(hash + 1);
        if (fragment.find('#') != std::string_view::npos || !hasOnlyURLCharacters(fragment, false))
            return std::nullopt;
        parts.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    std::optional<std::string_view> query;
    if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        const std::size_t slash = rest.find('/', 2);
        const std::string_view authority =
            rest.substr(2, slash == std::string_view::npos ? std::string_view::npos : slash - 2);
        if (!hasOnlyURLCharacters(authority, true))
            return std::nullopt;
        // An authority that is empty but present, as in "///x", is stored as empty text, so string
        // writes its "//" again.
        parts.authority_ = std::string(authority);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    if (!hasOnlyURLCharacters(rest, false))
        return std::nullopt;
    parts.path_ = std::string(rest);

    if (query) {
        if (!hasOnlyURLCharacters(*query, false))
            return std::nullopt;
        std::vector<QueryItem> items;
        // A bare "?" gives an empty list, unlike no query at all, and "a&&b" gives three items
        // with an empty name in the middle, so both are rebuilt unchanged.
        if (!query->empty()) {
            std::size_t start = 0;
            while (true) {
                const std::size_t amp = query->find('&', start);
                const std::string_view piece = query->substr(
                    start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
                // Only the first "=" separates, so "a=b=c" has the value "b=c"; "a=" has an empty
                // value and "a" has none.
                if (const std::size_t eq = piece.find('='); eq != std::string_view::npos)
                    items.push_back(
                        {std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1))});
                else
                    items.push_back({std::string(piece), std::nullopt});
                if (amp == std::string_view::npos)
                    break;
                start = amp + 1;
            }
        }
        parts.query_ = std::move(items);
    }
    return parts;
}

std::optional<std::vector<URLComponents::QueryItem>> URLComponents::queryItems() const {
    if (!query_)
        return std::nullopt;
    std::vector<QueryItem> items;
    items.reserve(query_->size());
    for (const auto& item : *query_) {
        items.push_back({percentDecode(item.name),
                         item.value ? std::optional(percentDecode(*item.value)) : std::nullopt});
    }
    return items;
}

// Items are taken as decoded text and encoded here. Passing back the result of queryItems can
// therefore change the spelling: a literal ";" returns as "%3B".
void URLComponents::setQueryItems(const std::optional<std::vector<QueryItem>>& items) {
    if (!items) {
        query_.reset();
        return;
    }
    query_.emplace();
    for (const auto& item : *items)
        appendQueryItem(item);
}

void URLComponents::appendQueryItem(const QueryItem& item) {
    if (!query_)
        query_.emplace();
    query_->push_back(
        {percentEncodeQueryPart(item.name),
         item.value ? std::optional(percentEncodeQueryPart(*item.value)) : std::nullopt});
}

// Joins with a single "/" when needed: "/a" and "b" give "/a/b", and an empty path gives "/b". A
// component's own leading "/" is kept as well, so "/a" and "/b" give "/a//b".
void URLComponents::appendPathComponent(std::string_view component) {
    if (component.empty())
        return;
    if (path_.empty() || path_.back() != '/')
        path_ += '/';
    path_ += percentEncode(component, keepInPath);
}

std::string URLComponents::string() const {
    std::string text = scheme_ + ":";
    if (authority_)
        text += "//" + *authority_;
    text += path_;
    if (query_) {
        text += '?';
        for (std::size_t i = 0; i < query_->size(); ++i) {
            const auto& item = (*query_)[i];
            if (i > 0)
                text += '&';
            text += item.name;
            if (item.value)
                text += "=" + *item.value;
        }
    }
    if (fragment_)
        text += "#" + *fragment_;
    return text;
}
