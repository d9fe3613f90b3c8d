#include "app/core/ActiveAddon.h"

#include "platform/json/Json.h"

namespace pjson = platform::json;

ActiveAddon::ActiveAddon(std::string slug, std::string title, std::string expiry,
                         std::string status)
    : slug(std::move(slug)), title(std::move(title)), expiry(std::move(expiry)),
      status(std::move(status)) {}

ActiveAddon nlohmann::adl_serializer<ActiveAddon>::from_json(const nlohmann::json& j) {
    return ActiveAddon(pjson::getString(j, "slug"), pjson::getString(j, "title"),
                       pjson::getString(j, "expiry"), pjson::getString(j, "status"));
}

void nlohmann::adl_serializer<ActiveAddon>::to_json(nlohmann::json& j, const ActiveAddon& addon) {
    j = {{"slug", addon.slug},
         {"title", addon.title},
         {"expiry", addon.expiry},
         {"status", addon.status}};
}
