#pragma once

#include "ZephBPC/network/CityModel.h"

namespace zephbpc {

// Writes the cities of a delta document.
class CityServiceProtocol {
public:
    virtual ~CityServiceProtocol() = default;

    // Applies one entry of "cities": raises `processedCount` once when its final write or
    // delete was committed, and `failureCounter` for each other write of it that failed.
    virtual void applyCity(const CityModel& entry, int& processedCount, int& failureCounter) = 0;
};

} // namespace zephbpc
