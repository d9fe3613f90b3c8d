/*
 * Converts a value to JSON by recursing through lists and maps; kinds are not tagged, so a
 * timestamp and a map holding the same "seconds" and "nanos" integers come out alike.
 */
#include "app/cloud/DocumentValue.h"

platform::json::Json DocumentValue::toJson() const {
    using Json = platform::json::Json;
    return std::visit(
        [](const auto& value) -> Json {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Timestamp>) {
                return {{"seconds", value.seconds}, {"nanos", value.nanoseconds}};
            } else if constexpr (std::is_same_v<T, Array>) {
                // A default Json is null, so without this an empty list would give null, not [].
                Json list = Json::array();
                for (const auto& element : value)
                    list.push_back(element.toJson());
                return list;
            } else if constexpr (std::is_same_v<T, Map>) {
                // Likewise {} when there are no entries, so a document without fields still
                // decodes from an object.
                Json object = Json::object();
                for (const auto& [key, element] : value)
                    object[key] = element.toJson();
                return object;
            } else {
                return Json(value);
            }
        },
        value_);
}
