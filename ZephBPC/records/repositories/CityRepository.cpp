/*
 * Answers city queries as core models handed to a completion, and reads, stores and deletes the
 * underlying records. The whole list and the protocol and country queries go through the lookups
 * that `locations` returns, while group and package queries read the `cities` list of the first
 * active matching record. Combined queries read one such list and intersect it with a second one
 * by `cityId`. Each query calls its completion once, before the method returns, with either a
 * result or an error, or with neither when a group or package was not found.
 */
#include "ZephBPC/records/repositories/CityRepository.h"

#include "ZephBPC/records/LocationReadModel.h"
#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/repositories/CoreModelLists.h"

#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephCity;
using zephcore::ZephCityProtocolDns;
using zephcore::ZephGroups;
using zephcore::ZephPackages;

namespace {

// The cities that an active link ties to the protocol.
CoreModels<ZephCity> citiesOfProtocol(const std::string& protocol) {
    // Takes two reads: the active links narrowed by protocol name, then the active cities whose
    // `cityId` is among the link keys. Links to cities 5, 5 and 9 put 5 in the key list twice, yet
    // the second read still yields city 5 once.
    return corelists::linkedOwners<City, ZephCity>(
        BaseRepository::fetchActive<CityProtocolDns, ZephCityProtocolDns>(
            corelists::linksOfProtocol(protocol)),
        protocol, &ZephCityProtocolDns::cityId, "cityId");
}

} // namespace

// `locations` returns either the lookups or null with `error` filled in, so exactly one of the two
// completion arguments carries the outcome.
void CityRepository::getCities(const CoreModelsCompletion<ZephCity>& completion) {
    BaseExceptionPtr error;
    if (auto lookups = locations(error))
        completion(lookups->cities(), nullptr);
    else
        completion(std::nullopt, error);
}

// Unlike the list queries, a missing city is an error here, so the completion receives either a
// city or a non-null error.
void CityRepository::getCity(std::int64_t cityId, const CoreModelCompletion<ZephCity>& completion) {
    // One city needs no read model: built lookups answer, else one record is read.
    BaseExceptionPtr error;
    // `currentLocations` may return null, and only then is the database read. When lookups exist,
    // a miss in them is final and does not fall through to `readFirst`.
    auto lookups = currentLocations();
    auto city = lookups ? lookups->city(cityId)
                        : readFirst<City, ZephCity>(os::key("cityId") == cityId, error);
    // A failed read has already set `error` and keeps it; only a plain miss, with no city and no
    // error, becomes 7301.
    if (!city && !error)
        error = std::make_shared<ZephException>(7301, zephExceptionDomain);
    completion(std::move(city), std::move(error));
}

// The protocol is resolved by the lookups here, whereas getCitiesByPackageAndProtocol resolves it
// by reading the links through the helper above.
void CityRepository::getCitiesByProtocol(const std::string& protocol,
                                         const CoreModelsCompletion<ZephCity>& completion) {
    BaseExceptionPtr error;
    if (auto lookups = locations(error))
        completion(lookups->citiesOfProtocol(protocol), nullptr);
    else
        completion(std::nullopt, error);
}

void CityRepository::getCitiesByCountry(const std::string& country,
                                        const CoreModelsCompletion<ZephCity>& completion) {
    BaseExceptionPtr error;
    if (auto lookups = locations(error))
        completion(lookups->citiesOfCountry(country), nullptr);
    else
        completion(std::nullopt, error);
}

// An unknown group and an empty one differ: without an active group the completion gets no list
// and no error, while a group without cities gives an empty list.
void CityRepository::getCitiesByGroup(const std::string& groupId,
                                      const CoreModelsCompletion<ZephCity>& completion) {
    auto answer =
        corelists::listOfFirst<Groups>(os::key("groupId") == groupId, &ZephGroups::cities);
    completion(std::move(answer.models), std::move(answer.error));
}

void CityRepository::getCitiesByPackage(const std::string& packageId,
                                        const CoreModelsCompletion<ZephCity>& completion) {
    auto answer =
        corelists::listOfFirst<Packages>(os::key("packageId") == packageId, &ZephPackages::cities);
    completion(std::move(answer.models), std::move(answer.error));
}

// Both identifiers are strings and the protocol comes first, while the country counterpart takes
// the package first, so swapped arguments would still compile. The package must itself list the
// protocol. If its cities are 3, 1, 2 and the protocol reaches 1 and 3, the answer is 3, 1, in the
// package's order.
void CityRepository::getCitiesByPackageAndProtocol(
    const std::string& protocol, const std::string& packageId,
    const CoreModelsCompletion<ZephCity>& completion) {
    auto ofPackage = corelists::listOfFirst<Packages>(
        os::anyOf("protocols.protocol").equalsIgnoringCase(protocol) &&
            os::key("packageId") == packageId,
        &ZephPackages::cities);
    // `intersect` examines only the error of its second list, so a failure of the first must be
    // reported here; otherwise it would look like a package that was not found.
    if (ofPackage.error) {
        completion(std::nullopt, ofPackage.error);
        return;
    }
    corelists::intersect(ofPackage, citiesOfProtocol(protocol), &ZephCity::cityId, completion);
}

// The group must list the package, and its cities set the order: group cities 4, 7, 9 and package
// cities 9, 4 give 4, 9. If the group matches but no active package does, the answer is an empty
// list instead of nothing.
void CityRepository::getCitiesByPackageAndGroup(const std::string& groupId,
                                                const std::string& packageId,
                                                const CoreModelsCompletion<ZephCity>& completion) {
    auto ofGroup = corelists::listOfFirst<Groups>(os::key("groupId") == groupId &&
                                                      os::anyOf("packages.packageId") == packageId,
                                                  &ZephGroups::cities);
    if (ofGroup.error) {
        completion(std::nullopt, ofGroup.error);
        return;
    }
    corelists::intersect(
        ofGroup,
        corelists::listOfFirst<Packages>(os::key("packageId") == packageId, &ZephPackages::cities),
        &ZephCity::cityId, completion);
}

std::shared_ptr<City> CityRepository::getCityRecord(std::int64_t cityId) {
    return findFirst<City>(os::key("cityId") == cityId);
}

// Uses the same key as getCityRecord but the shallow read, for callers that need only the city's
// own fields.
std::shared_ptr<City> CityRepository::getCityFields(std::int64_t cityId) {
    return findFirstShallow<City>(os::key("cityId") == cityId);
}

// The single record is wrapped in a vector because `insertRecords` takes a list. Insert and delete
// pass the same update kind, so both count as city changes.
void CityRepository::insertCity(const std::shared_ptr<City>& record,
                                const DatabaseCompletion& completion) {
    insertRecords(std::vector{record}, DatabaseError::City, InventoryUpdateTypes::ZephCity,
                  completion);
}

bool CityRepository::deleteCity(const City& record) {
    return deleteRecord(record, InventoryUpdateTypes::ZephCity);
}

} // namespace zephbpc
