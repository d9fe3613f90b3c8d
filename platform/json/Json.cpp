#include "platform/json/Json.h"

#include "platform/log/LogText.h"

#include <cmath>
#include <new>

namespace platform::json {

namespace {

const char* typeName(const Json& v) { return v.type_name(); }

[[noreturn]] void fail(std::string_view what, const std::string& message) {
    throw DecodeError(std::string(what), message);
}

// Whether arrays and objects in `text` nest deeper than `maxDepth`, in one pass over it: brackets
// inside strings do not count. Exact for well-formed JSON, and any text that is not is refused
// by the parser anyway. (Checking the depth in the parser's callback instead costs time
// quadratic in the length of an array of objects.)
bool nestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

namespace detail {

// The parser's message without its "[json.exception...] " tag, the text it quotes ("last read:
// '...'", as long as the token: a whole unterminated string) cut to an excerpt.
std::string parseErrorMessage(std::string_view message) {
    if (message.starts_with("[json.exception."))
        if (const auto tag = message.find("] "); tag != std::string_view::npos)
            message.remove_prefix(tag + 2);
    constexpr std::string_view quoteStart = "; last read: '";
    const auto start = message.find(quoteStart);
    if (start == std::string_view::npos)
        return platform::excerpt(message, 4 * platform::excerptLength);
    const auto from = start + quoteStart.size();
    // The quote ends the message, or comes before a short "; expected ..." of the parser's own.
    constexpr std::string_view expected = "'; expected ";
    constexpr std::size_t longestExpected = 64;
    auto to = message.rfind(expected);
    if (to == std::string_view::npos || to < from || message.size() - to > longestExpected)
        to = message.ends_with('\'') ? message.size() - 1 : message.size();
    // The tail too is an excerpt: the quoted token may hold "'; expected " itself.
    return std::string(message.substr(0, from)) +
           platform::excerpt(message.substr(from, to - from)) +
           platform::excerpt(message.substr(to));
}

void checkDepth(std::string_view text, int maxDepth) {
    if (nestsDeeperThan(text, maxDepth))
        throw DecodeError({}, "nesting deeper than " + std::to_string(maxDepth) + " levels");
}

} // namespace detail

Json parse(std::string_view text, int maxDepth) {
    detail::checkDepth(text, maxDepth);
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        throw DecodeError({}, detail::parseErrorMessage(e.what()));
    } catch (const std::bad_alloc&) {
        // What was built is freed on the way out: the caller can go on.
        throw DecodeError({}, "too large to parse in the memory available");
    }
}

std::optional<Json> tryParse(std::string_view text, int maxDepth) {
    try {
        return parse(text, maxDepth);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

std::string dump(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

const Json& require(const Json& object, std::string_view key) {
    if (!object.is_object())
        fail(key, std::string("expected an object, found ") + typeName(object));
    auto it = object.find(key);
    if (it == object.end())
        fail(key, "missing");
    return *it;
}

const Json& requireObjectArray(const Json& object, std::string_view key) {
    const Json& list = require(object, key);
    if (!list.is_array())
        fail(key, std::string("expected an array, found ") + typeName(list));
    for (const Json& item : list)
        if (!item.is_object())
            fail(key, std::string("expected objects, found ") + typeName(item));
    return list;
}

std::int64_t asInt64(const Json& v, std::string_view what) {
    if (v.is_number_integer()) {
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            fail(what, "integer out of range");
        return v.get<std::int64_t>();
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // A real that is a whole number is accepted (1.0) while it is exact: past 2^53 a real
        // stands for many integers (an integer literal beyond 64 bits, such as
        // -9223372036854775809, is read as a real that rounds into the range).
        constexpr double exact = 9007199254740992.0; // 2^53
        if (std::isfinite(d) && std::trunc(d) == d && d >= -exact && d <= exact)
            return static_cast<std::int64_t>(d);
        fail(what, "expected an integer, found a fraction or out-of-range number");
    }
    fail(what, std::string("expected an integer, found ") + typeName(v));
}

bool asBool(const Json& v, std::string_view what) {
    if (!v.is_boolean())
        fail(what, std::string("expected a Boolean, found ") + typeName(v));
    return v.get<bool>();
}

double asDouble(const Json& v, std::string_view what) {
    if (!v.is_number())
        fail(what, std::string("expected a number, found ") + typeName(v));
    return v.get<double>();
}

std::string asString(const Json& v, std::string_view what) {
    if (!v.is_string())
        fail(what, std::string("expected text, found ") + typeName(v));
    return v.get<std::string>();
}

std::int64_t getInt64(const Json& o, std::string_view key) { return asInt64(require(o, key), key); }
bool getBool(const Json& o, std::string_view key) { return asBool(require(o, key), key); }
double getDouble(const Json& o, std::string_view key) { return asDouble(require(o, key), key); }
std::string getString(const Json& o, std::string_view key) { return asString(require(o, key), key); }

bool has(const Json& object, std::string_view key) {
    if (!object.is_object())
        return false;
    auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

namespace {
const Json* optional(const Json& object, std::string_view key) {
    if (!object.is_object())
        fail(key, std::string("expected an object, found ") + typeName(object));
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}
} // namespace

std::optional<std::int64_t> optInt64(const Json& o, std::string_view key) {
    if (const Json* v = optional(o, key))
        return asInt64(*v, key);
    return std::nullopt;
}
std::optional<bool> optBool(const Json& o, std::string_view key) {
    if (const Json* v = optional(o, key))
        return asBool(*v, key);
    return std::nullopt;
}
std::optional<double> optDouble(const Json& o, std::string_view key) {
    if (const Json* v = optional(o, key))
        return asDouble(*v, key);
    return std::nullopt;
}
std::optional<std::string> optString(const Json& o, std::string_view key) {
    if (const Json* v = optional(o, key))
        return asString(*v, key);
    return std::nullopt;
}

} // namespace platform::json
