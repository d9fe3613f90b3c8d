#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::json {

using Json = nlohmann::json;

// A document or value that does not have the expected form. `path` names where it failed.
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string path, const std::string& what)
        : std::runtime_error(path.empty() ? what : path + ": " + what), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline constexpr int defaultMaxDepth = 64;

// Parses a JSON text. Malformed text, invalid UTF-8, nesting deeper than `maxDepth` or a text
// whose values do not fit in the memory available throw DecodeError; it never crashes on bad
// input.
Json parse(std::string_view text, int maxDepth = defaultMaxDepth);

// Parses without throwing: nothing on any failure.
std::optional<Json> tryParse(std::string_view text, int maxDepth = defaultMaxDepth);

// Reads a JSON text into `handler`, which has nlohmann's SAX interface (null, boolean, the three
// numbers, string, binary, start_object, key, end_object, start_array, end_array; parse_error is
// handled here), without building its values. The text is checked as parse checks it and
// refused with the same DecodeError; the handler's own exceptions, std::bad_alloc among them,
// pass through. A handler call that returns false stops the reading, and readJson returns false.
template <class Handler>
bool readJson(std::string_view text, Handler& handler, int maxDepth = defaultMaxDepth);

// Serialises with invalid UTF-8 replaced rather than throwing.
std::string dump(const Json& value, int indent = -1);

// The value under `key` in an object; throws when `object` is not an object or lacks the key.
const Json& require(const Json& object, std::string_view key);
// The array of objects under `key`; throws when it is missing, not an array, or holds anything
// but objects.
const Json& requireObjectArray(const Json& object, std::string_view key);

// Strict conversions of one value. An integer must be a whole number that fits in 64 bits
// (1.5 and 1e30 fail); a Boolean must be true or false (not 0/1 or "true"); text must be a
// string; a number may be an integer or a real.
std::int64_t asInt64(const Json& value, std::string_view what = {});
bool asBool(const Json& value, std::string_view what = {});
double asDouble(const Json& value, std::string_view what = {});
std::string asString(const Json& value, std::string_view what = {});

// Required members: missing or mistyped throws.
std::int64_t getInt64(const Json& object, std::string_view key);
bool getBool(const Json& object, std::string_view key);
double getDouble(const Json& object, std::string_view key);
std::string getString(const Json& object, std::string_view key);

// Optional members: absent or null gives nothing; present with another type throws.
std::optional<std::int64_t> optInt64(const Json& object, std::string_view key);
std::optional<bool> optBool(const Json& object, std::string_view key);
std::optional<double> optDouble(const Json& object, std::string_view key);
std::optional<std::string> optString(const Json& object, std::string_view key);

// True when `object` is an object that holds `key` with a non-null value.
bool has(const Json& object, std::string_view key);

namespace detail {

// Throws DecodeError when arrays and objects in `text` nest deeper than `maxDepth`.
void checkDepth(std::string_view text, int maxDepth);
// The text of a parse error, as DecodeError carries it.
std::string parseErrorMessage(std::string_view message);

template <class Handler> struct SaxReader {
    Handler& handler;
    std::optional<std::string> error;

    bool null() { return handler.null(); }
    bool boolean(bool value) { return handler.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return handler.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return handler.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return handler.number_float(value, text);
    }
    bool string(Json::string_t& value) { return handler.string(value); }
    bool binary(Json::binary_t& value) { return handler.binary(value); }
    bool start_object(std::size_t elements) { return handler.start_object(elements); }
    bool key(Json::string_t& value) { return handler.key(value); }
    bool end_object() { return handler.end_object(); }
    bool start_array(std::size_t elements) { return handler.start_array(elements); }
    bool end_array() { return handler.end_array(); }
    bool parse_error(std::size_t, const std::string&, const Json::exception& e) {
        error = e.what();
        return false;
    }
};

} // namespace detail

template <class Handler> bool readJson(std::string_view text, Handler& handler, int maxDepth) {
    detail::checkDepth(text, maxDepth);
    detail::SaxReader<Handler> reader{handler, std::nullopt};
    const bool read = Json::sax_parse(text.begin(), text.end(), &reader);
    if (reader.error)
        throw DecodeError({}, detail::parseErrorMessage(*reader.error));
    return read;
}

} // namespace platform::json
