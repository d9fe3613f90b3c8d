/*
 * Stands in for the city repository with one working list and one working lookup, which also
 * answers the field query. Inserts and deletes leave the mock inventory unchanged, so a test that
 * needs other cities has to set another model in DIManagerMock.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"

namespace zephbpc {

// Answers the city list and the record lookup from the mock inventory.
class CityRepositoryMock : public RepositoryMock, public CityRepositoryProtocol {
public:
    void getCities(const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    // The completion is dropped uncalled, here and in the filtered queries below; getCities is the
    // one query in this class that replies through it.
    void getCity(std::int64_t, const CoreModelCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByProtocol(const std::string&,
                             const CoreModelsCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByCountry(const std::string&,
                            const CoreModelsCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByGroup(const std::string&,
                          const CoreModelsCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByPackage(const std::string&,
                            const CoreModelsCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByPackageAndProtocol(const std::string&, const std::string&,
                                       const CoreModelsCompletion<zephcore::ZephCity>&) override {}
    void getCitiesByPackageAndGroup(const std::string&, const std::string&,
                                    const CoreModelsCompletion<zephcore::ZephCity>&) override {}

    std::shared_ptr<City> getCityRecord(std::int64_t cityId) override;
    // Gives the same result as getCityRecord, so a test cannot tell from the record which of the
    // two was called.
    std::shared_ptr<City> getCityFields(std::int64_t cityId) override {
        return getCityRecord(cityId);
    }
    void insertCity(const std::shared_ptr<City>&, const DatabaseCompletion&) override {}
    // The argument is not looked at: even a city that the inventory does not hold is reported as
    // deleted.
    bool deleteCity(const City&) override { return true; }
};

} // namespace zephbpc
