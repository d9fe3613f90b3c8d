#pragma once

#include "ZephBPC/network/DatacentersModel.h"

namespace zephbpc {

class DatacentersRepositoryProtocol;

// Writes the data centres of a delta document; the country and city services find data
// centres through its repository.
class DatacentersServiceProtocol {
public:
    virtual ~DatacentersServiceProtocol() = default;

    virtual DatacentersRepositoryProtocol& repository() const = 0;
    // Applies one entry of "data_centers"; adds 1 to `failureCounter` for each of its writes
    // or deletes that failed.
    virtual void applyDataCenter(const DatacentersModel& entry, int& failureCounter) = 0;
};

} // namespace zephbpc
