#pragma once

// Where the inventory library's servers are, unless a configuration or the API-URL document
// says otherwise.
namespace zephbpc::BPCNetworkConfig {

// The two API base addresses of the plain API-URL document (HTTPS, ending with a slash).
inline constexpr const char* primaryApiBaseUrl = "https://bpc-api.velmora.com/";
inline constexpr const char* secondaryApiBaseUrl = "https://bpc-api-secondary.velmora.com/";

// The object storage holding the stored inventory and the API-URL document; its path ends in
// "/bpc" and every object's path parts follow it, each after a "/".
inline constexpr const char* objectStorageBaseUrl = "https://inventory-storage.velmora.com/bpc";

// Time allowed to connect, and the longest silence once connected, for every request.
inline constexpr int requestTimeoutSeconds = 60;

} // namespace zephbpc::BPCNetworkConfig
