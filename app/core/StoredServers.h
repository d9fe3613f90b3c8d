#pragma once

#include "app/core/LocationServer.h"
#include "platform/defaults/UserDefaults.h"

#include <memory>
#include <string>
#include <vector>

// Location rows kept in the user defaults as JSON (see StoredJson.h): one row as one data item,
// a list as an array of data items.

// The row under `key`; nullptr when absent or no longer readable.
std::shared_ptr<LocationServer> decodedServer(const platform::UserDefaults& defaults,
                                              const std::string& key);
// Stores the row; nullptr removes the key.
void setEncodedServer(platform::UserDefaults& defaults,
                      const std::shared_ptr<LocationServer>& server, const std::string& key);

// The rows under `key` in order, unreadable ones left out; empty when nothing readable is stored.
std::vector<std::shared_ptr<LocationServer>> decodedServers(const platform::UserDefaults& defaults,
                                                            const std::string& key);
// Stores the rows in order (null entries are left out).
void setEncodedServers(platform::UserDefaults& defaults,
                       const std::vector<std::shared_ptr<LocationServer>>& servers,
                       const std::string& key);
