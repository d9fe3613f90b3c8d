/*
 * Declares the data centre repository, which implements its protocol with BaseRepository's finders
 * and write helpers and holds no fields of its own.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"

namespace zephbpc {

class DataCenterRepository : public BaseRepository, public DatacentersRepositoryProtocol {
public:
    std::shared_ptr<Datacenters> findDataCenter(std::int64_t dataCenterId) override;
    std::shared_ptr<Country> findCountryWithDataCenter(std::int64_t dataCenterId,
                                                       const std::string& country) override;
    std::shared_ptr<City> findCityWithDataCenter(std::int64_t dataCenterId,
                                                 std::int64_t cityId) override;
    // The default argument repeats the one in the protocol. Defaults follow the static type of the
    // call, so the two declarations must stay equal.
    void insertDataCenters(const std::vector<std::shared_ptr<Datacenters>>& records,
                           const DatabaseCompletion& completion = {}) override;
    bool deleteDataCenter(const Datacenters& record) override;
};

} // namespace zephbpc
