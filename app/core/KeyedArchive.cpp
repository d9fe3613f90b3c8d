/*
 * Wraps a JSON root in a marked envelope stored as bytes, and unwraps it again only when the marks
 * are right.
 */
#include "app/core/KeyedArchive.h"

#include "platform/json/Json.h"

namespace {
constexpr const char* archiverName = "KeyedArchive";
}

platform::Data KeyedArchive::archivedData(const nlohmann::json& root) {
    const nlohmann::json archive = {{"$archiver", archiverName}, {"$version", 1}, {"$top", root}};
    const std::string text = platform::json::dump(archive);
    return platform::Data(text.begin(), text.end());
}

std::optional<nlohmann::json> KeyedArchive::unarchivedRoot(const platform::Data& data) {
    auto archive = platform::json::tryParse(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // The object test must come before the key lookups.
    if (!archive || !archive->is_object() || !archive->contains("$top"))
        return std::nullopt;
    const auto archiver = archive->find("$archiver");
    if (archiver == archive->end() || !archiver->is_string() || *archiver != archiverName)
        return std::nullopt;
    // The version is not checked. A null root comes back as a JSON null, which differs from no
    // result.
    return (*archive)["$top"];
}

bool KeyedArchive::isObjectOfClass(const nlohmann::json& object, std::string_view className) {
    if (!object.is_object())
        return false;
    const auto it = object.find("$class");
    // A missing or non-text "$class" gives false; the type test keeps get from throwing.
    return it != object.end() && it->is_string() && it->get<std::string>() == className;
}
