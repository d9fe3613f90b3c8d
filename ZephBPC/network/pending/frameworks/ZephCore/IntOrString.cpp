/*
 * Reads, converts and writes a value that is either a whole number or a text. The kind found in
 * the JSON is kept, so 5 is written back as a number and "5" as a text.
 */
#include "frameworks/ZephCore/IntOrString.h"

#include "platform/json/Json.h"

namespace zephcore {

std::optional<std::int64_t> IntOrString::intValue() const {
    if (isInt())
        return std::get<std::int64_t>(value_);
    return std::nullopt;
}

std::optional<std::string> IntOrString::stringValue() const {
    if (isString())
        return std::get<std::string>(value_);
    return std::nullopt;
}

std::string IntOrString::text() const {
    return isInt() ? std::to_string(std::get<std::int64_t>(value_)) : std::get<std::string>(value_);
}

IntOrString IntOrString::fromJson(const nlohmann::json& json) {
    if (json.is_string())
        return IntOrString(json.get<std::string>());
    if (json.is_number())
        return IntOrString(platform::json::asInt64(json));
    // Booleans, null, arrays and objects end here, since the JSON library does not count a boolean
    // as a number.
    throw platform::json::DecodeError({}, "expected a whole number or a text");
}

nlohmann::json IntOrString::toJson() const {
    if (isInt())
        return std::get<std::int64_t>(value_);
    return std::get<std::string>(value_);
}

} // namespace zephcore
