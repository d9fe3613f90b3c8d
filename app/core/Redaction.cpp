/*
 * Copies a JSON value recursively, replacing what sits under secret keys and shortening web
 * addresses in the remaining texts. The input is left untouched, and numbers, booleans and nulls
 * outside secret keys come back as they are.
 */
#include "app/core/Redaction.h"

#include "app/core/StringHelpers.h"

#include <array>

bool isSecretKey(std::string_view key) {
    std::string folded;
    // Dropping separators lets one marker match several spellings: "API-Key" and "api_key" both
    // fold to "apikey".
    for (char c : asciiLowercased(key))
        if (c != '_' && c != '-')
            folded += c;
    static constexpr std::array<std::string_view, 9> markers = {
        "password",   "passwd", "secret",     "token", "authorization",
        "credential", "apikey", "privatekey", "uuid"};
    for (std::string_view marker : markers)
        if (folded.find(marker) != std::string::npos)
            return true;
    return false;
}

std::string withoutQuery(std::string_view text) {
    const std::string scheme = asciiLowercased(text.substr(0, 8));
    if (!scheme.starts_with("http://") && !scheme.starts_with("https://"))
        return std::string(text);
    return std::string(text.substr(0, text.find_first_of("?#")));
}

platform::json::Json redactedSecrets(const platform::json::Json& value) {
    using platform::json::Json;
    if (value.is_string())
        return withoutQuery(value.get_ref<const std::string&>());
    if (value.is_array()) {
        Json copy = Json::array();
        for (const auto& item : value)
            copy.push_back(redactedSecrets(item));
        return copy;
    }
    if (value.is_object()) {
        Json copy = Json::object();
        // A secret key hides its whole value, even an object or array, without descending into it.
        for (const auto& [key, item] : value.items())
            copy[key] = isSecretKey(key) ? Json(redactedValue) : redactedSecrets(item);
        return copy;
    }
    return value;
}
