#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

// One add-on of the account. Add-ons come from the account server's replies and from the stored
// copy in the account record; there is no empty add-on.
class ActiveAddon {
public:
    ActiveAddon(std::string slug, std::string title, std::string expiry, std::string status);

    std::string slug;
    std::string title;
    std::string expiry;
    std::string status;

    friend bool operator==(const ActiveAddon&, const ActiveAddon&) = default;
};

// JSON form: {"slug", "title", "expiry", "status"}, all strings, all required.
template <> struct nlohmann::adl_serializer<ActiveAddon> {
    static ActiveAddon from_json(const nlohmann::json& j);
    static void to_json(nlohmann::json& j, const ActiveAddon& addon);
};
