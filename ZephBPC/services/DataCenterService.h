#pragma once

#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"
#include "ZephBPC/services/DatacentersServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"

#include <memory>

namespace zephbpc {

// The data centres, keyed by id (absent: 0).
//
//   added:    a new record from the entry, replacing a stored one with that id (no lookup
//             first; absent texts are cleared)
//   updated:  the stored record takes the entry's id, name, host name and address (absent ones
//             are cleared) and its custom attributes change; it stays when "deleted" is set too
//   deleted:  the stored record is deleted (it leaves every country's and city's list)
// No update kind is recorded.
class DataCenterService : public DatacentersServiceProtocol {
public:
    DataCenterService(std::shared_ptr<DatacentersRepositoryProtocol> repository,
                      std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    DatacentersRepositoryProtocol& repository() const override { return *repository_; }

    void applyDataCenter(const DatacentersModel& entry, int& failureCounter) override;

private:
    void insert(const std::shared_ptr<Datacenters>& record, int& failureCounter);

    const std::shared_ptr<DatacentersRepositoryProtocol> repository_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
