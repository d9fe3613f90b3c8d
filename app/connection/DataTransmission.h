#pragma once

#include <cstdint>

// The object of "ZephManagerTransmittedPackets": bits received and sent since the previous
// report.
struct DataTransmission {
    std::uint64_t bitsIn = 0;
    std::uint64_t bitsOut = 0;

    friend bool operator==(const DataTransmission&, const DataTransmission&) = default;
};
