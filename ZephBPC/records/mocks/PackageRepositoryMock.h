/*
 * Stands in for the package repository with a working list and a family of lookups by id. Each
 * "With" lookup returns the package itself, not the related country, city or other item, and so
 * serves to ask whether the two are linked. The two other queries and the delete have no effect on
 * the inventory.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"

namespace zephbpc {

// Answers the package list and the record lookups from the mock inventory.
class PackageRepositoryMock : public RepositoryMock, public PackagesRepositoryProtocol {
public:
    void getPackages(const CoreModelsCompletion<zephcore::ZephPackages>& completion) override;
    // Does not call its completion, and neither does getPackagesByGroup; a test that wants one
    // package uses findPackage.
    void getPackage(const std::string&,
                    const CoreModelCompletion<zephcore::ZephPackages>&) override {}
    void getPackagesByGroup(const std::string&,
                            const CoreModelsCompletion<zephcore::ZephPackages>&) override {}

    std::shared_ptr<Packages> findPackage(const std::string& packageId) override;
    std::shared_ptr<Packages> findPackageWithCountry(const std::string& packageId,
                                                     const std::string& country) override;
    std::shared_ptr<Packages> findPackageWithCity(const std::string& packageId,
                                                  std::int64_t cityId) override;
    std::shared_ptr<Packages> findPackageWithChannel(const std::string& packageId,
                                                     std::int64_t channelId) override;
    std::shared_ptr<Packages> findPackageWithPurpose(const std::string& packageId,
                                                     std::int64_t purposeId) override;
    std::shared_ptr<Packages> findPackageWithProtocol(const std::string& packageId,
                                                      const std::string& protocol) override;
    // Leaves the package in place, so findPackage gives the same answer before and after.
    bool deletePackage(const Packages&) override { return true; }

private:
    // Declared here but defined in the .cpp file, where its callers are; a use from another source
    // file would not find the definition to instantiate.
    template <class P>
    std::shared_ptr<Packages> firstPackage(const std::string& packageId, P alsoHolds);
};

} // namespace zephbpc
