#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephCountry;
}

namespace zephbpc {

struct City;
struct Country;

// The questions about countries. Lists and single countries answer active records as core
// models; the record lookups answer stored records, inactive ones included. Country slugs are
// compared ignoring letter case (Unicode).
class CountryRepositoryProtocol {
public:
    virtual ~CountryRepositoryProtocol() = default;

    virtual void getCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    virtual void
    getVirtualCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    virtual void
    getPhysicalCountries(const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    // The countries that an active country link ties to the protocol.
    virtual void
    getCountriesByProtocol(const std::string& protocol,
                           const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    // The country with that slug, or nothing (no error).
    virtual void getCountry(const std::string& country,
                            const CoreModelCompletion<zephcore::ZephCountry>& completion) = 0;
    // The countries of the group (package), or nothing without such a group (package).
    virtual void
    getCountriesByGroup(const std::string& groupId,
                        const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    virtual void
    getCountriesByPackage(const std::string& packageId,
                          const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    // The package's countries (in its order) that the protocol reaches.
    virtual void getCountriesByPackageAndProtocol(
        const std::string& packageId, const std::string& protocol,
        const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;
    // The countries of the group that lists the package (in the group's order) that the package
    // holds too.
    virtual void getCountriesByPackageAndGroup(
        const std::string& packageId, const std::string& groupId,
        const CoreModelsCompletion<zephcore::ZephCountry>& completion) = 0;

    virtual std::vector<std::shared_ptr<City>> getCityRecords(const std::string& country) = 0;
    virtual std::shared_ptr<City> getCityRecord(std::int64_t cityId) = 0;
    virtual std::shared_ptr<Country> getCountryRecord(const std::string& country) = 0;
    // The same country with its own fields alone (no cities, lists or links read): storing it,
    // or a copy, changes those fields and keeps its lists; deleting it deletes the country.
    virtual std::shared_ptr<Country> getCountryFields(const std::string& country) = 0;
    // The stored slug of the country whose slug matches ignoring letter case, or nothing: what
    // getCountryRecord tells of it, without reading its cities and links.
    virtual std::optional<std::string> storedCountryCode(const std::string& country) = 0;
    // Stores the record (replacing the one with its slug); a committed write records the
    // ZephCountry update kind.
    virtual void insertCountry(const std::shared_ptr<Country>& record,
                               const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteCountry(const Country& record) = 0;
};

} // namespace zephbpc
