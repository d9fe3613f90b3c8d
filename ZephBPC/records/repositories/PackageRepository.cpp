/*
 * Answers questions about stored packages. Lookups by package identifier query Packages and go
 * through the BaseRepository helpers, giving core models to a completion or returning the stored
 * record. The packages of a group take another path: the group is looked up first and its own
 * package list is the answer.
 */
#include "ZephBPC/records/repositories/PackageRepository.h"

#include "ZephBPC/records/models/Groups.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/records/repositories/CoreModelLists.h"

#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"

namespace zephbpc {

namespace os = platform::objectstore;
using zephcore::ZephPackages;

namespace {

// Shared by getPackage and the find methods so that they select by the same rule, an exact match
// on the identifier.
os::Predicate byPackageId(const std::string& packageId) {
    return os::key("packageId") == packageId;
}

} // namespace

void PackageRepository::getPackages(const CoreModelsCompletion<ZephPackages>& completion) {
    fetchCoreModels<Packages, ZephPackages>({}, true, completion);
}

void PackageRepository::getPackage(const std::string& packageId,
                                   const CoreModelCompletion<ZephPackages>& completion) {
    fetchFirst<Packages, ZephPackages>(byPackageId(packageId), completion);
}

void PackageRepository::getPackagesByGroup(const std::string& groupId,
                                           const CoreModelsCompletion<ZephPackages>& completion) {
    // The query runs on Groups, not Packages; the member pointer tells listOfFirst which list of
    // the resulting group model to hand back. Protocol lists in ProtocolsRepository are obtained
    // the same way.
    auto answer = corelists::listOfFirst<Groups>(os::key("groupId") == groupId,
                                                 &zephcore::ZephGroups::packages);
    // The completion is invoked before this method returns. Both parts of the answer are moved
    // out, so the local must not be read afterwards.
    completion(std::move(answer.models), std::move(answer.error));
}

std::shared_ptr<Packages> PackageRepository::findPackage(const std::string& packageId) {
    return findFirst<Packages>(byPackageId(packageId));
}

std::shared_ptr<Packages> PackageRepository::findPackageWithCountry(const std::string& packageId,
                                                                    const std::string& country) {
    // The identifier must match exactly, the country in any letter case: "de" finds a package
    // whose linked country is "DE".
    return findFirst<Packages>(byPackageId(packageId) &&
                               os::anyOf("countries.country").equalsIgnoringCase(country));
}

std::shared_ptr<Packages> PackageRepository::findPackageWithCity(const std::string& packageId,
                                                                 std::int64_t cityId) {
    return findFirst<Packages>(byPackageId(packageId) && os::anyOf("cities.cityId") == cityId);
}

std::shared_ptr<Packages> PackageRepository::findPackageWithChannel(const std::string& packageId,
                                                                    std::int64_t channelId) {
    // Matches when at least one linked channel has the identifier; the package's other channels do
    // not matter.
    return findFirst<Packages>(byPackageId(packageId) &&
                               os::anyOf("channels.channelId") == channelId);
}

std::shared_ptr<Packages> PackageRepository::findPackageWithPurpose(const std::string& packageId,
                                                                    std::int64_t purposeId) {
    return findFirst<Packages>(byPackageId(packageId) &&
                               os::anyOf("purposes.purposeId") == purposeId);
}

std::shared_ptr<Packages> PackageRepository::findPackageWithProtocol(const std::string& packageId,
                                                                     const std::string& protocol) {
    // Protocol names ignore letter case here too, in line with the name lookups of
    // ProtocolsRepository.
    return findFirst<Packages>(byPackageId(packageId) &&
                               os::anyOf("protocols.protocol").equalsIgnoringCase(protocol));
}

bool PackageRepository::deletePackage(const Packages& record) {
    // Names the package update kind, as deleteGroup does for groups.
    return deleteRecord(record, InventoryUpdateTypes::ZephPackages);
}

} // namespace zephbpc
