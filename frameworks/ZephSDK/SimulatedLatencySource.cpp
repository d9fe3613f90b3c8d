/*
 * Hashes a data centre's id and host name into a made-up latency, with no network traffic and no
 * state, so equal input gives equal figures.
 */
#include "frameworks/ZephSDK/SimulatedLatencySource.h"

namespace zephsdk {

std::optional<std::int64_t> SimulatedLatencySource::measure(const zephcore::ZephDatacenters& dc) {
    // FNV-1a over the id and the host name.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    };
    // Bytes are taken lowest first by shifting, so the result does not depend on the machine's
    // byte order.
    for (int shift = 0; shift < 64; shift += 8)
        mix(static_cast<unsigned char>(static_cast<std::uint64_t>(dc.dataCenterId) >> shift));
    for (char c : dc.hostname.value_or(""))
        mix(static_cast<unsigned char>(c));
    // The remainder is 0 to 228, which gives 12 to 240.
    return 12 + static_cast<std::int64_t>(hash % 229);
}

} // namespace zephsdk
