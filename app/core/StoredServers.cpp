/*
 * Turns shared server pointers into stored values and back, passing each conversion to the
 * StoredJson helpers. A null pointer becomes an empty optional for a single row and is skipped in
 * a list. Reads wrap each decoded row in a new shared object, so two reads of one key never share
 * a row.
 */
#include "app/core/StoredServers.h"

#include "platform/defaults/StoredJson.h"

using ZephServer = LocationServer;

std::shared_ptr<ZephServer> decodedServer(const platform::UserDefaults& defaults,
                                          const std::string& key) {
    auto server = platform::decodable<ZephServer>(defaults, key);
    return server ? std::make_shared<ZephServer>(std::move(*server)) : nullptr;
}

void setEncodedServer(platform::UserDefaults& defaults, const std::shared_ptr<ZephServer>& server,
                      const std::string& key) {
    platform::setEncodable(defaults, server ? std::optional<ZephServer>(*server) : std::nullopt,
                           key);
}

std::vector<std::shared_ptr<ZephServer>> decodedServers(const platform::UserDefaults& defaults,
                                                        const std::string& key) {
    std::vector<std::shared_ptr<ZephServer>> servers;
    if (auto decoded = platform::decodedArray<ZephServer>(defaults, key))
        for (auto& server : *decoded)
            servers.push_back(std::make_shared<ZephServer>(std::move(server)));
    return servers;
}

void setEncodedServers(platform::UserDefaults& defaults,
                       const std::vector<std::shared_ptr<ZephServer>>& servers,
                       const std::string& key) {
    std::vector<ZephServer> rows;
    for (const auto& server : servers)
        if (server)
            rows.push_back(*server);
    // The optional always holds a value here: an empty list, or one of nulls only, is handed on as
    // an empty array, not as no value.
    platform::setEncodedArray(defaults, std::optional(std::move(rows)), key);
}
