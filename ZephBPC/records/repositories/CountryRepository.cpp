/*
 * Answers country queries as core models handed to a completion, and reads, stores and deletes the
 * underlying records. The whole list and the protocol query use the lookups from `locations`;
 * virtual and physical countries are filtered in the database; group and package queries take the
 * `countries` list of the first active matching record. Combined queries intersect two lists by
 * slug. Record lookups by slug first resolve the stored spelling and then read by that exact key.
 */
#include "ZephBPC/records/repositories/CountryRepository.h"

#include "ZephBPC/records/LocationReadModel.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/repositories/CoreModelLists.h"

#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephCountry;
using zephcore::ZephCountryProtocolDns;
using zephcore::ZephGroups;
using zephcore::ZephPackages;

namespace {

// The countries that an active link ties to the protocol.
CoreModels<ZephCountry> countriesOfProtocol(const std::string& protocol) {
    // The links supply country slugs as keys, and a link whose country is unset adds none. A
    // failed link read is passed on as the error of the result, without reading any countries.
    return corelists::linkedOwners<Country, ZephCountry>(
        BaseRepository::fetchActive<CountryProtocolDns, ZephCountryProtocolDns>(
            corelists::linksOfProtocol(protocol)),
        protocol, &ZephCountryProtocolDns::country, "country");
}

} // namespace

void CountryRepository::getCountries(const CoreModelsCompletion<ZephCountry>& completion) {
    BaseExceptionPtr error;
    if (auto lookups = locations(error))
        completion(lookups->countries(), nullptr);
    else
        completion(std::nullopt, error);
}

// Filters in the database without consulting the lookups; the `true` argument after the predicate
// limits the answer to active records.
void CountryRepository::getVirtualCountries(const CoreModelsCompletion<ZephCountry>& completion) {
    fetchCoreModels<Country, ZephCountry>(os::key("isVirtual") == true, true, completion);
}

void CountryRepository::getPhysicalCountries(const CoreModelsCompletion<ZephCountry>& completion) {
    fetchCoreModels<Country, ZephCountry>(os::key("isVirtual") == false, true, completion);
}

// Uses the lookups, while getCountriesByPackageAndProtocol reads the active links from the
// database for the same relation.
void CountryRepository::getCountriesByProtocol(
    const std::string& protocol, const CoreModelsCompletion<ZephCountry>& completion) {
    BaseExceptionPtr error;
    if (auto lookups = locations(error))
        completion(lookups->countriesOfProtocol(protocol), nullptr);
    else
        completion(std::nullopt, error);
}

// A missing country is not an error, unlike a missing city in CityRepository: both paths then
// complete with an empty result and a null error. Existing lookups decide alone, so a miss in them
// triggers no database read.
void CountryRepository::getCountry(const std::string& country,
                                   const CoreModelCompletion<ZephCountry>& completion) {
    // One country needs no read model: built lookups answer, else one record is read.
    if (auto lookups = currentLocations())
        return completion(lookups->country(country), nullptr);
    // `readFirst` sets this only when the read fails, which lets a caller tell a failure from a
    // slug that matches nothing.
    BaseExceptionPtr error;
    auto found =
        readFirst<Country, ZephCountry>(os::key("country").equalsIgnoringCase(country), error);
    completion(std::move(found), std::move(error));
}

// Without an active group the completion gets no list and no error; a group that has no countries
// gives an empty list.
void CountryRepository::getCountriesByGroup(const std::string& groupId,
                                            const CoreModelsCompletion<ZephCountry>& completion) {
    auto answer =
        corelists::listOfFirst<Groups>(os::key("groupId") == groupId, &ZephGroups::countries);
    completion(std::move(answer.models), std::move(answer.error));
}

void CountryRepository::getCountriesByPackage(const std::string& packageId,
                                              const CoreModelsCompletion<ZephCountry>& completion) {
    auto answer = corelists::listOfFirst<Packages>(os::key("packageId") == packageId,
                                                   &ZephPackages::countries);
    completion(std::move(answer.models), std::move(answer.error));
}

// The first read demands that the package itself lists the protocol, ignoring letter case. The
// second collects the countries tied to it by active links. A country must be in both lists to
// remain, and the package's order is kept.
void CountryRepository::getCountriesByPackageAndProtocol(
    const std::string& packageId, const std::string& protocol,
    const CoreModelsCompletion<ZephCountry>& completion) {
    auto ofPackage = corelists::listOfFirst<Packages>(
        os::anyOf("protocols.protocol").equalsIgnoringCase(protocol) &&
            os::key("packageId") == packageId,
        &ZephPackages::countries);
    // Must come before `intersect`, which never looks at the first list's error and would report a
    // failed read as nothing found.
    if (ofPackage.error) {
        completion(std::nullopt, ofPackage.error);
        return;
    }
    // Slugs are compared with `==` here, so letter case counts, although the protocol name was
    // matched without it. The protocol's countries are read even when no package was found.
    corelists::intersect(ofPackage, countriesOfProtocol(protocol), &ZephCountry::country,
                         completion);
}

// The group comes first because its order is the one kept: group slugs a, b, c and package slugs
// c, a give a, c. With a matching group but no active package the answer is an empty list.
void CountryRepository::getCountriesByPackageAndGroup(
    const std::string& packageId, const std::string& groupId,
    const CoreModelsCompletion<ZephCountry>& completion) {
    auto ofGroup = corelists::listOfFirst<Groups>(os::key("groupId") == groupId &&
                                                      os::anyOf("packages.packageId") == packageId,
                                                  &ZephGroups::countries);
    if (ofGroup.error) {
        completion(std::nullopt, ofGroup.error);
        return;
    }
    corelists::intersect(ofGroup,
                         corelists::listOfFirst<Packages>(os::key("packageId") == packageId,
                                                          &ZephPackages::countries),
                         &ZephCountry::country, completion);
}

// Selects cities by the country slug stored on each city, without going through the Country record
// or its list of cities.
std::vector<std::shared_ptr<City>> CountryRepository::getCityRecords(const std::string& country) {
    return findAll<City>(os::key("country").equalsIgnoringCase(country));
}

std::shared_ptr<City> CountryRepository::getCityRecord(std::int64_t cityId) {
    return findFirst<City>(os::key("cityId") == cityId);
}

// The delta's lookups: the stored slug found ignoring case (once per batch), then its record
// by key.
std::shared_ptr<Country> CountryRepository::getCountryRecord(const std::string& country) {
    // If the store holds "abc" and the caller asks for "ABC", the code is "abc" and the next read
    // matches it exactly. Without a stored slug the result is null and no record is read.
    const auto code = storedCountryCode(country);
    return code ? findFirst<Country>(os::key("country") == *code) : nullptr;
}

// Resolves the slug as getCountryRecord does, then reads shallowly, so the country's cities, lists
// and links stay unread.
std::shared_ptr<Country> CountryRepository::getCountryFields(const std::string& country) {
    const auto code = storedCountryCode(country);
    return code ? findFirstShallow<Country>(os::key("country") == *code) : nullptr;
}

// The result must keep the stored spelling, because both record lookups above compare it with
// `==`.
std::optional<std::string> CountryRepository::storedCountryCode(const std::string& country) {
    return findStoredKey(Country::descriptor(), country);
}

// Wraps the one record in a vector for `insertRecords`, and passes the same update kind as
// deleteCountry.
void CountryRepository::insertCountry(const std::shared_ptr<Country>& record,
                                      const DatabaseCompletion& completion) {
    insertRecords(std::vector{record}, DatabaseError::Country, InventoryUpdateTypes::ZephCountry,
                  completion);
}

bool CountryRepository::deleteCountry(const Country& record) {
    return deleteRecord(record, InventoryUpdateTypes::ZephCountry);
}

} // namespace zephbpc
