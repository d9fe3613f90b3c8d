/*
 * Declares the repository that implements the city protocol on top of BaseRepository. Queries
 * deliver core models through a completion, while record lookups and the delete return their
 * result directly.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"

namespace zephbpc {

// Adds no fields of its own: the lookups, the reading helpers and the write helpers are inherited
// from BaseRepository, and the contract comes from the protocol class.
class CityRepository : public BaseRepository, public CityRepositoryProtocol {
public:
    void getCities(const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    void getCity(std::int64_t cityId,
                 const CoreModelCompletion<zephcore::ZephCity>& completion) override;
    void getCitiesByProtocol(const std::string& protocol,
                             const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    void getCitiesByCountry(const std::string& country,
                            const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    void getCitiesByGroup(const std::string& groupId,
                          const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    void getCitiesByPackage(const std::string& packageId,
                            const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    // Takes the protocol before the package; both are strings, so the compiler cannot catch a
    // swap.
    void getCitiesByPackageAndProtocol(
        const std::string& protocol, const std::string& packageId,
        const CoreModelsCompletion<zephcore::ZephCity>& completion) override;
    // Takes the group before the package, the reverse of the order in the method's name.
    void
    getCitiesByPackageAndGroup(const std::string& groupId, const std::string& packageId,
                               const CoreModelsCompletion<zephcore::ZephCity>& completion) override;

    // Answers with the stored record instead of a core model, as does the next lookup, which
    // leaves lists and links unread.
    std::shared_ptr<City> getCityRecord(std::int64_t cityId) override;
    std::shared_ptr<City> getCityFields(std::int64_t cityId) override;
    void insertCity(const std::shared_ptr<City>& record,
                    const DatabaseCompletion& completion) override;
    bool deleteCity(const City& record) override;
};

} // namespace zephbpc
