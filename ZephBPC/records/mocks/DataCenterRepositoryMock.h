/*
 * Combines a plain data-centre lookup with two that also check membership in a country or a city;
 * inserts and deletes leave the inventory as it was.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"

namespace zephbpc {

// Answers the data-centre lookups from the mock inventory.
class DataCenterRepositoryMock : public RepositoryMock, public DatacentersRepositoryProtocol {
public:
    std::shared_ptr<Datacenters> findDataCenter(std::int64_t dataCenterId) override;
    std::shared_ptr<Country> findCountryWithDataCenter(std::int64_t dataCenterId,
                                                       const std::string& country) override;
    std::shared_ptr<City> findCityWithDataCenter(std::int64_t dataCenterId,
                                                 std::int64_t cityId) override;
    // The default lets a caller leave the completion out. Default arguments follow the static
    // type, so a call through the base class uses whatever the base declares.
    void insertDataCenters(const std::vector<std::shared_ptr<Datacenters>>&,
                           const DatabaseCompletion& = {}) override {}
    bool deleteDataCenter(const Datacenters&) override { return true; }
};

} // namespace zephbpc
