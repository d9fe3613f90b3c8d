#pragma once

#include <cstddef>

// Where the inventory library's servers are, unless a configuration or the API-URL document
// says otherwise.
namespace zephbpc::BPCNetworkConfig {

// The two API base addresses of the plain API-URL document (HTTPS, ending with a slash).
inline constexpr const char* primaryApiBaseUrl = "https://bpc-api.velmora.com/";
inline constexpr const char* secondaryApiBaseUrl = "https://bpc-api-secondary.velmora.com/";

// The object storage holding the stored inventory and the API-URL document; its path ends in
// "/bpc" and every object's path parts follow it, each after a "/".
inline constexpr const char* objectStorageBaseUrl = "https://inventory-storage.velmora.com/bpc";

// Time allowed to connect, and the window of the low-speed rule once connected, for every
// request.
inline constexpr int requestTimeoutSeconds = 60;

// The low-speed rule: a reply that brings fewer bytes than this per second, on average over
// `requestTimeoutSeconds`, ends. No limit on the whole transfer: on a slow link the inventory
// takes as long as it keeps coming.
inline constexpr std::size_t lowSpeedBytesPerSecond = 1024;

// The largest reply taken, counted once decoded: four times a large inventory (inventorygen's L
// sample, about 7.5 MB).
inline constexpr std::size_t maxReplySize = std::size_t(32) << 20;

} // namespace zephbpc::BPCNetworkConfig
