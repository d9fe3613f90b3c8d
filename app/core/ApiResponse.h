#pragma once

#include "platform/json/Json.h"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A reply type of the account server: decodable from JSON (a nlohmann from_json that throws on a
// missing or mistyped required field), and naming its own JSON keys in `codingKeys()`, which
// tell an empty body from a real one.
template <typename T>
concept EmptyObjectRepresentable = requires(const platform::json::Json& json) {
    { json.get<T>() } -> std::same_as<T>;
    { *std::begin(T::codingKeys()) } -> std::convertible_to<std::string_view>;
};

// The body under `key` of an envelope object:
// - no entry: nothing;
// - an entry that is not a JSON object (null, an array, a text, a number): throws;
// - an object holding none of T's keys (empty, or unknown keys only): the value when T decodes
//   from it, otherwise nothing;
// - an object holding at least one of T's keys: the value, or the decoding error is thrown.
template <EmptyObjectRepresentable T>
std::optional<T> decodeIfPresentUnlessEmpty(const platform::json::Json& envelope,
                                            std::string_view key) {
    const auto entry = envelope.find(key);
    if (entry == envelope.end())
        return std::nullopt;
    if (!entry->is_object())
        throw platform::json::DecodeError(std::string(key), "expected an object");
    bool holdsKnownKey = false;
    for (std::string_view codingKey : T::codingKeys())
        holdsKnownKey = holdsKnownKey || entry->contains(codingKey);
    if (holdsKnownKey)
        return entry->template get<T>();
    try {
        return entry->template get<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The reply envelope of every gateway answer: {"header": {"response_code", "message"}, "body"}.
template <EmptyObjectRepresentable T> struct ApiResponse {
    struct Header {
        std::int64_t responseCode = 0;
        std::string message;
    };

    Header header;
    std::optional<T> body;

    // Throws when the header is missing or mistyped, or the body fails as described above.
    static ApiResponse decode(const platform::json::Json& json) {
        namespace pj = platform::json;
        const auto& header = pj::require(json, "header");
        return ApiResponse{
            {pj::getInt64(header, "response_code"), pj::getString(header, "message")},
            decodeIfPresentUnlessEmpty<T>(json, "body")};
    }
};
