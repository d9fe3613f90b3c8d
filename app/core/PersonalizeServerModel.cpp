/*
 * Changes verdicts by reading the whole map from the user's settings, editing one location's list
 * and writing the map back. Both methods take the location from the stored last connection, but
 * setLiked rates the identifier its caller passes, while lastConnectionLiked looks up the
 * connection's own one.
 */
#include "app/core/PersonalizeServerModel.h"

#include <algorithm>

PersonalizeServerModel::PersonalizeServerModel(PreservedPreferences preservedPreference,
                                               AppPreferences appPreference)
    : preservedPreference(std::move(preservedPreference)), appPreference(std::move(appPreference)) {
}

void PersonalizeServerModel::setLiked(const std::string& identifier, bool liked) const {
    if (!preservedPreference.enablePersonaliseServer())
        return;
    const auto lastConnection = appPreference.lastConnection();
    if (!lastConnection || identifier.empty())
        return;
    auto servers = preservedPreference.personalizeServer().value_or(PersonalizeServers{});
    auto& verdicts = servers[lastConnection->server->code];
    // Erasing before appending leaves one verdict per identifier: rating a as disliked turns [a
    // liked, b liked] into [b liked, a disliked].
    std::erase_if(verdicts, [&](const PersonalizeServer& v) { return v.identifier == identifier; });
    verdicts.emplace_back(identifier, liked);
    preservedPreference.setPersonalizeServer(servers);
}

// The setting that gates setLiked is not asked here, so a stored verdict still counts while it is
// off.
bool PersonalizeServerModel::lastConnectionLiked() const {
    const auto lastConnection = appPreference.lastConnection();
    if (!lastConnection || !lastConnection->nasIdentifier)
        return false;
    const auto servers = preservedPreference.personalizeServer();
    if (!servers)
        return false;
    const auto entry = servers->find(lastConnection->server->code);
    if (entry == servers->end())
        return false;
    const auto& verdicts = entry->second;
    const auto verdict =
        std::find_if(verdicts.begin(), verdicts.end(), [&](const PersonalizeServer& v) {
            return v.identifier == *lastConnection->nasIdentifier;
        });
    return verdict != verdicts.end() && verdict->liked;
}
