/*
 * Keeps an integer or a text in one variant and converts it to and from JSON without losing which
 * of the two it was, so 5 and "5" stay different values.
 */
#include "frameworks/ZephCore/IntOrString.h"

#include "platform/json/Json.h"

namespace zephcore {

std::optional<std::int64_t> IntOrString::intValue() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return *i;
    return std::nullopt;
}

std::optional<std::string> IntOrString::stringValue() const {
    if (const auto* s = std::get_if<std::string>(&value_))
        return *s;
    return std::nullopt;
}

std::string IntOrString::text() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return std::to_string(*i);
    return std::get<std::string>(value_);
}

IntOrString IntOrString::fromJson(const nlohmann::json& json) {
    if (json.is_string())
        return IntOrString(json.get<std::string>());
    // Fractions pass this test too; it is asInt64 that refuses them.
    if (json.is_number())
        return IntOrString(platform::json::asInt64(json));
    // The path is empty because a bare value doesn't know its key; an enclosing decoder can put
    // one in front.
    throw platform::json::DecodeError({}, std::string("expected a whole number or a text, found ") +
                                              json.type_name());
}

nlohmann::json IntOrString::toJson() const {
    if (const auto* i = std::get_if<std::int64_t>(&value_))
        return *i;
    return std::get<std::string>(value_);
}

} // namespace zephcore
