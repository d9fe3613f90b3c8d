/*
 * Declares the package repository, implementing PackagesRepositoryProtocol with BaseRepository's
 * helpers. It adds no data members, so the overrides share nothing beyond what the base holds.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"

namespace zephbpc {

class PackageRepository : public BaseRepository, public PackagesRepositoryProtocol {
public:
    // Results of the get methods arrive through the completion as core models, not as stored
    // records.
    void getPackages(const CoreModelsCompletion<zephcore::ZephPackages>& completion) override;
    void getPackage(const std::string& packageId,
                    const CoreModelCompletion<zephcore::ZephPackages>& completion) override;
    // Takes a group identifier, not a package identifier; both are plain strings, so the compiler
    // will not catch a mix-up.
    void
    getPackagesByGroup(const std::string& groupId,
                       const CoreModelsCompletion<zephcore::ZephPackages>& completion) override;

    std::shared_ptr<Packages> findPackage(const std::string& packageId) override;
    // The linked-entity variants require the package to match as well; none of them searches for a
    // country, city or other entity across all packages.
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
    bool deletePackage(const Packages& record) override;
};

} // namespace zephbpc
