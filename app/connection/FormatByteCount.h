#pragma once

#include <cstdint>
#include <utility>

// A count in a unit of 1,024: scale 0 is the count itself, 1 is ÷ 2^10, 2 is ÷ 2^20 and 3 is
// ÷ 2^30. The traffic display names the units by scale ("bps", "Kbps", "Mbps", "Gbps").
struct ScaledCount {
    int scale = 0;
    double value = 0;

    friend bool operator==(const ScaledCount&, const ScaledCount&) = default;
};

// The received and the sent count, each in the largest unit that keeps it at 1 or more (scale 3
// at most).
std::pair<ScaledCount, ScaledCount> formatByteCount(std::uint64_t received, std::uint64_t sent);
