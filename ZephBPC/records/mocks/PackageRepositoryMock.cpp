/*
 * Finds packages in the mock inventory by id, alone or on condition that the package also lists a
 * given country, city, channel, purpose or protocol. The conditional lookups differ only in the
 * predicate they pass to firstPackage, which does the search and builds the record. The package
 * list takes another path, through active() to the completion, so a package absent from the list
 * may still be found by id.
 */
#include "ZephBPC/records/mocks/PackageRepositoryMock.h"

#include "ZephBPC/records/models/Packages.h"

namespace zephbpc {

namespace zc = zephcore;

// A package must match by id before alsoHolds is asked, so the predicate need not repeat the id
// test. When an id occurs twice, a package that fails the condition does not hide a later one that
// meets it.
template <class P>
std::shared_ptr<Packages> PackageRepositoryMock::firstPackage(const std::string& packageId,
                                                              P alsoHolds) {
    return firstRecord<Packages>(kept(mockData()->packages, [&](const zc::ZephPackages& package) {
        return package.packageId == packageId && alsoHolds(package);
    }));
}

void PackageRepositoryMock::getPackages(const CoreModelsCompletion<zc::ZephPackages>& completion) {
    completion(active(mockData()->packages), nullptr);
}

std::shared_ptr<Packages> PackageRepositoryMock::findPackage(const std::string& packageId) {
    // The predicate accepts any package, which leaves the id as the one condition.
    return firstPackage(packageId, [](const zc::ZephPackages&) { return true; });
}

std::shared_ptr<Packages>
PackageRepositoryMock::findPackageWithCountry(const std::string& packageId,
                                              const std::string& country) {
    // Prepared outside the lambda so that the conversion happens once and not for each package;
    // "us" is looked for as "US".
    const std::optional<std::string> slug = upper(country);
    return firstPackage(packageId, [&](const zc::ZephPackages& p) {
        return holds(p.countries, &zc::ZephCountry::country, slug);
    });
}

std::shared_ptr<Packages> PackageRepositoryMock::findPackageWithCity(const std::string& packageId,
                                                                     std::int64_t cityId) {
    return firstPackage(packageId, [&](const zc::ZephPackages& p) {
        return holds(p.cities, &zc::ZephCity::cityId, cityId);
    });
}

std::shared_ptr<Packages>
PackageRepositoryMock::findPackageWithChannel(const std::string& packageId,
                                              std::int64_t channelId) {
    return firstPackage(packageId, [&](const zc::ZephPackages& p) {
        return holds(p.channels, &zc::ZephChannel::channelId, channelId);
    });
}

std::shared_ptr<Packages>
PackageRepositoryMock::findPackageWithPurpose(const std::string& packageId,
                                              std::int64_t purposeId) {
    return firstPackage(packageId, [&](const zc::ZephPackages& p) {
        return holds(p.purposes, &zc::ZephPurposes::purposeId, purposeId);
    });
}

std::shared_ptr<Packages>
PackageRepositoryMock::findPackageWithProtocol(const std::string& packageId,
                                               const std::string& protocol) {
    // Protocol names get the same upper-case treatment as country codes, while the package id
    // above them is compared as given.
    const std::optional<std::string> name = upper(protocol);
    return firstPackage(packageId, [&](const zc::ZephPackages& p) {
        return holds(p.protocols, &zc::ZephProtocol::protocol, name);
    });
}

} // namespace zephbpc
