/*
 * Turns a defaults value into tagged JSON text and back, so that the exact type survives storage.
 * Encoding and decoding both recurse: each array item and dictionary value carries a tag of its
 * own. The decoder reports bad input by throwing json::DecodeError, which the public function
 * turns into nothing.
 */
#include "platform/defaults/DefaultsCoding.h"

#include "platform/crypto/Crypto.h"
#include "platform/json/Json.h"

namespace platform {

namespace {

using json::Json;

// Merges the lambdas below into one callable whose overloads std::visit chooses from by the type
// held.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// An array of 3 and "a" becomes {"array":[{"int":3},{"text":"a"}]}.
Json toJson(const DefaultsValue& value) {
    return std::visit(
        Overloaded{
            [](bool v) { return Json{{"bool", v}}; },
            [](std::int64_t v) { return Json{{"int", v}}; },
            [](double v) { return Json{{"real", v}}; },
            [](const std::string& v) { return Json{{"text", v}}; },
            [](const Date& v) {
                // Dates are stored in whole microseconds; a finer part is cut toward zero, so 1500
                // ns is stored as 1.
                auto micros =
                    std::chrono::duration_cast<std::chrono::microseconds>(v.time_since_epoch());
                return Json{{"date", micros.count()}};
            },
            [](const Data& v) { return Json{{"data", crypto::base64Encode(v)}}; },
            [](const DefaultsArray& v) {
                // Starting from an explicit array makes an empty list encode as [] rather than
                // null, which fromJson would reject.
                Json items = Json::array();
                for (const auto& item : v)
                    items.push_back(toJson(item));
                return Json{{"array", std::move(items)}};
            },
            [](const DefaultsDictionary& v) {
                Json entries = Json::object();
                // User keys sit one level below the tag, so a dictionary key named "int" cannot be
                // mistaken for a type.
                for (const auto& [key, item] : v)
                    entries[key] = toJson(item);
                return Json{{"dict", std::move(entries)}};
            },
        },
        value.value);
}

// Exactly one member is required, since its key is the type tag. A bad item at any depth throws
// through the whole recursion, so a container is decoded completely or not at all.
DefaultsValue fromJson(const Json& j) {
    if (!j.is_object() || j.size() != 1)
        throw json::DecodeError({}, "not a tagged defaults value");
    const auto entry = j.begin();
    const std::string tag = entry.key();
    const Json& v = entry.value();
    if (tag == "bool")
        return json::asBool(v);
    if (tag == "int")
        return json::asInt64(v);
    if (tag == "real")
        return json::asDouble(v);
    if (tag == "text")
        return json::asString(v);
    if (tag == "date") {
        // A date counts nanoseconds: it reaches about 292 years either way of 1970.
        constexpr auto limit =
            std::chrono::duration_cast<std::chrono::microseconds>(Date::duration::max()).count();
        const auto micros = json::asInt64(v);
        // Checked before the conversion to nanoseconds multiplies by 1000: 9223372036854775
        // microseconds still fit in 64 bits, one more would overflow.
        if (micros > limit || micros < -limit)
            throw json::DecodeError(tag, "date out of range");
        return Date(std::chrono::microseconds(micros));
    }
    if (tag == "data") {
        auto bytes = crypto::base64DecodeStrict(json::asString(v));
        if (!bytes)
            throw json::DecodeError(tag, "invalid Base64");
        return *bytes;
    }
    if (tag == "array") {
        if (!v.is_array())
            throw json::DecodeError(tag, "expected an array");
        DefaultsArray items;
        for (const auto& item : v)
            items.push_back(fromJson(item));
        return items;
    }
    if (tag == "dict") {
        if (!v.is_object())
            throw json::DecodeError(tag, "expected an object");
        DefaultsDictionary entries;
        for (const auto& [key, item] : v.items())
            entries.emplace(key, fromJson(item));
        return entries;
    }
    throw json::DecodeError(tag, "unknown type tag");
}

} // namespace

std::string encodeDefaultsValue(const DefaultsValue& value) { return json::dump(toJson(value)); }

std::optional<DefaultsValue> decodeDefaultsValue(const std::string& text) {
    try {
        // Only DecodeError means undecodable text here; other exceptions pass on to the caller.
        return fromJson(json::parse(text));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace platform
