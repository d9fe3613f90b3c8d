/*
 * Answers country queries, and the city lookups that go with them, from the mock inventory. Lists
 * are handed to the completion before the method returns, while lookups return their records
 * directly. A country code passes through upper() before it is compared, so the stored code must
 * be in upper case to be found.
 */
#include "ZephBPC/records/mocks/CountryRepositoryMock.h"

#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"

namespace zephbpc {

using zephcore::ZephCity;
using zephcore::ZephCountry;

void CountryRepositoryMock::getCountries(const CoreModelsCompletion<ZephCountry>& completion) {
    completion(active(mockData()->countries), nullptr);
}

void CountryRepositoryMock::getVirtualCountries(
    const CoreModelsCompletion<ZephCountry>& completion) {
    // An active country with isVirtual set appears here and not in getPhysicalCountries; an
    // inactive one appears in neither.
    completion(
        kept(mockData()->countries, [](const ZephCountry& c) { return c.active && c.isVirtual; }),
        nullptr);
}

void CountryRepositoryMock::getPhysicalCountries(
    const CoreModelsCompletion<ZephCountry>& completion) {
    completion(
        kept(mockData()->countries, [](const ZephCountry& c) { return c.active && !c.isVirtual; }),
        nullptr);
}

std::vector<std::shared_ptr<City>>
CountryRepositoryMock::getCityRecords(const std::string& country) {
    // The predicate tests the country and not the active flag, so inactive cities of that country
    // are kept too.
    return records<City>(
        kept(mockData()->cities, [&](const ZephCity& c) { return c.country == upper(country); }));
}

std::shared_ptr<City> CountryRepositoryMock::getCityRecord(std::int64_t cityId) {
    return firstRecord<City>(
        kept(mockData()->cities, [&](const ZephCity& c) { return c.cityId == cityId; }));
}

std::shared_ptr<Country> CountryRepositoryMock::getCountryRecord(const std::string& country) {
    return firstRecord<Country>(kept(
        mockData()->countries, [&](const ZephCountry& c) { return c.country == upper(country); }));
}

std::optional<std::string> CountryRepositoryMock::storedCountryCode(const std::string& country) {
    // No matching record gives nullopt, while a record whose code is unset gives an empty string.
    // Asked for "us", the lookup searches for "US" and the answer is the code held by the record.
    auto record = getCountryRecord(country);
    return record ? std::optional(record->country.value_or("")) : std::nullopt;
}

} // namespace zephbpc
