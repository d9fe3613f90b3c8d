/*
 * Stands in for the country repository and also serves city records, by country or by id. The
 * full, virtual and physical lists reply through their completion, and the record lookups return
 * directly. The filtered queries do nothing, and inserts and deletes leave the inventory as it
 * was. getCountryFields and storedCountryCode both build on getCountryRecord, so a change in how
 * it matches codes reaches all three.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"

namespace zephbpc {

// Answers the country lists and the record lookups from the mock inventory.
class CountryRepositoryMock : public RepositoryMock, public CountryRepositoryProtocol {
public:
    void getCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getVirtualCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    void
    getPhysicalCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) override;
    // The completion is not called, here and in the other queries below that take a filter, so a
    // test cannot wait on them for a result.
    void getCountriesByProtocol(const std::string&,
                                const CoreModelsCompletion<zephcore::ZephCountry>&) override {}
    void getCountry(const std::string&,
                    const CoreModelCompletion<zephcore::ZephCountry>&) override {}
    void getCountriesByGroup(const std::string&,
                             const CoreModelsCompletion<zephcore::ZephCountry>&) override {}
    void getCountriesByPackage(const std::string&,
                               const CoreModelsCompletion<zephcore::ZephCountry>&) override {}
    void
    getCountriesByPackageAndProtocol(const std::string&, const std::string&,
                                     const CoreModelsCompletion<zephcore::ZephCountry>&) override {}
    void
    getCountriesByPackageAndGroup(const std::string&, const std::string&,
                                  const CoreModelsCompletion<zephcore::ZephCountry>&) override {}

    std::vector<std::shared_ptr<City>> getCityRecords(const std::string& country) override;
    std::shared_ptr<City> getCityRecord(std::int64_t cityId) override;
    std::shared_ptr<Country> getCountryRecord(const std::string& country) override;
    // Returns the whole record from getCountryRecord, with the same handling of letter case and of
    // a code that is not found.
    std::shared_ptr<Country> getCountryFields(const std::string& country) override {
        return getCountryRecord(country);
    }
    std::optional<std::string> storedCountryCode(const std::string& country) override;
    void insertCountry(const std::shared_ptr<Country>&, const DatabaseCompletion&) override {}
    // A fixed answer: the country can still be found afterwards, and deleting it again also gives
    // true.
    bool deleteCountry(const Country&) override { return true; }
};

} // namespace zephbpc
