/*
 * Declares the repository that implements the country protocol on top of BaseRepository. Queries
 * for core models report through a completion; record lookups and the delete return directly.
 * Lookups of country records go through storedCountryCode, so callers may pass a slug in any
 * letter case.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"

namespace zephbpc {

// Holds no fields of its own; the lookups and database helpers it relies on are inherited from
// BaseRepository.
class CountryRepository : public BaseRepository, public CountryRepositoryProtocol {
public:
    void getCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getVirtualCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getPhysicalCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getCountriesByProtocol(const std::string& protocol,
                           const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    // An empty result with a null error means that no country has the slug, so callers must test
    // both arguments.
    void getCountry(const std::string& country,
                    const CoreModelCompletion<zephcore::ZephCountry>& completion) override;
    void
    getCountriesByGroup(const std::string& groupId,
                        const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getCountriesByPackage(const std::string& packageId,
                          const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    // The package comes first here and in the next method, the opposite of CityRepository's
    // combined queries; all these parameters are strings, so a swap compiles.
    void getCountriesByPackageAndProtocol(
        const std::string& packageId, const std::string& protocol,
        const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void getCountriesByPackageAndGroup(
        const std::string& packageId, const std::string& groupId,
        const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;

    std::vector<std::shared_ptr<City>> getCityRecords(const std::string& country) override;
    std::shared_ptr<City> getCityRecord(std::int64_t cityId) override;
    std::shared_ptr<Country> getCountryRecord(const std::string& country) override;
    std::shared_ptr<Country> getCountryFields(const std::string& country) override;
    // Cheaper than getCountryRecord when only the existence or the exact spelling of a slug
    // matters.
    std::optional<std::string> storedCountryCode(const std::string& country) override;
    void insertCountry(const std::shared_ptr<Country>& record,
                       const DatabaseCompletion& completion) override;
    bool deleteCountry(const Country& record) override;
};

} // namespace zephbpc
