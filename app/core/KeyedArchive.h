#pragma once

#include "platform/defaults/DefaultsValue.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

// A self-describing archive of objects, kept as data in the user defaults: the JSON document
// {"$archiver": "KeyedArchive", "$version": 1, "$top": <root>}, in which every archived object
// names its class under "$class".
class KeyedArchive {
public:
    static platform::Data archivedData(const nlohmann::json& root);
    // The root object; nothing when the data is not such an archive.
    static std::optional<nlohmann::json> unarchivedRoot(const platform::Data& data);

    // True when `object` is a JSON object whose "$class" is `className`.
    static bool isObjectOfClass(const nlohmann::json& object, std::string_view className);
};
