/*
 * Turns one verdict into a JSON object tagged with its class name and back, so that lists of
 * verdicts can be kept in a keyed archive.
 */
#include "app/core/PersonalizeServer.h"

#include "app/core/KeyedArchive.h"

#include <nlohmann/json.hpp>

PersonalizeServer::PersonalizeServer(std::string identifier, bool liked)
    : identifier(std::move(identifier)), liked(liked) {}

nlohmann::json PersonalizeServer::archived() const {
    return {{"$class", "PersonalizeServer"}, {"identifier", identifier}, {"liked", liked}};
}

std::optional<PersonalizeServer> PersonalizeServer::unarchived(const nlohmann::json& object) {
    if (!KeyedArchive::isObjectOfClass(object, "PersonalizeServer"))
        return std::nullopt;
    const auto identifier = object.find("identifier");
    const auto liked = object.find("liked");
    // A field of the wrong type is refused like a missing one: a "liked" of 1 instead of true
    // gives nothing.
    if (identifier == object.end() || !identifier->is_string() || liked == object.end() ||
        !liked->is_boolean())
        return std::nullopt;
    return PersonalizeServer(identifier->get<std::string>(), liked->get<bool>());
}
