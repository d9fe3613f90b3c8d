#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct City;
struct Country;
struct Datacenters;

// The stored data centres, and the countries and cities that list one.
class DatacentersRepositoryProtocol {
public:
    virtual ~DatacentersRepositoryProtocol() = default;
    virtual std::shared_ptr<Datacenters> findDataCenter(std::int64_t dataCenterId) = 0;
    virtual std::shared_ptr<Country> findCountryWithDataCenter(std::int64_t dataCenterId,
                                                               const std::string& country) = 0;
    virtual std::shared_ptr<City> findCityWithDataCenter(std::int64_t dataCenterId,
                                                         std::int64_t cityId) = 0;
    // Stores the records; a failure is printed and handed to the completion, if one is given,
    // as DatabaseError::DataCenter.
    virtual void insertDataCenters(const std::vector<std::shared_ptr<Datacenters>>& records,
                                   const DatabaseCompletion& completion = {}) = 0;
    // True once the delete is committed.
    virtual bool deleteDataCenter(const Datacenters& record) = 0;
};

} // namespace zephbpc
