#pragma once

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

// The user's verdict on one server: whether they liked the server with this NAS identifier.
// Also known as PersonalizeServerModel::PersonalizeServer; archived under the class name
// "PersonalizeServer".
class PersonalizeServer {
public:
    PersonalizeServer(std::string identifier, bool liked);

    std::string identifier;
    bool liked;

    friend bool operator==(const PersonalizeServer&, const PersonalizeServer&) = default;

    // Archived form: {"$class": "PersonalizeServer", "identifier": text, "liked": Boolean}.
    nlohmann::json archived() const;
    // Nothing unless `object` is such an archived object.
    static std::optional<PersonalizeServer> unarchived(const nlohmann::json& object);
};

// Verdicts by location code, each list ordered by when an identifier was last rated.
using PersonalizeServers = std::map<std::string, std::vector<PersonalizeServer>>;
