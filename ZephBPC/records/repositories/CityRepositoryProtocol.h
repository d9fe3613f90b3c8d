#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephCity;
}

namespace zephbpc {

struct City;

// The questions about cities: active records as core models, and the stored record lookup.
class CityRepositoryProtocol {
public:
    virtual ~CityRepositoryProtocol() = default;

    virtual void getCities(const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    // The city, or ZephException 7301 when no active city has that identifier.
    virtual void getCity(std::int64_t cityId,
                         const CoreModelCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void
    getCitiesByProtocol(const std::string& protocol,
                        const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void getCitiesByCountry(const std::string& country,
                                    const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void getCitiesByGroup(const std::string& groupId,
                                  const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void getCitiesByPackage(const std::string& packageId,
                                    const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void
    getCitiesByPackageAndProtocol(const std::string& protocol, const std::string& packageId,
                                  const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;
    virtual void
    getCitiesByPackageAndGroup(const std::string& groupId, const std::string& packageId,
                               const CoreModelsCompletion<zephcore::ZephCity>& completion) = 0;

    virtual std::shared_ptr<City> getCityRecord(std::int64_t cityId) = 0;
    // The same city with its own fields alone (no lists or links read): storing it, or a copy,
    // changes those fields and keeps its lists; deleting it deletes the city.
    virtual std::shared_ptr<City> getCityFields(std::int64_t cityId) = 0;
    // A committed write records the ZephCity update kind.
    virtual void insertCity(const std::shared_ptr<City>& record,
                            const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteCity(const City& record) = 0;
};

} // namespace zephbpc
