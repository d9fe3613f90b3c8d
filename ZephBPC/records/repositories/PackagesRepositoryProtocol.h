#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephPackages;
}

namespace zephbpc {

struct Packages;

// The questions about packages. The find… lookups answer the stored package with that
// identifier when it lists the given entity.
class PackagesRepositoryProtocol {
public:
    virtual ~PackagesRepositoryProtocol() = default;

    virtual void getPackages(const CoreModelsCompletion<zephcore::ZephPackages>& completion) = 0;
    virtual void getPackage(const std::string& packageId,
                            const CoreModelCompletion<zephcore::ZephPackages>& completion) = 0;
    // The packages of the active group, or nothing without such a group.
    virtual void
    getPackagesByGroup(const std::string& groupId,
                       const CoreModelsCompletion<zephcore::ZephPackages>& completion) = 0;

    virtual std::shared_ptr<Packages> findPackage(const std::string& packageId) = 0;
    virtual std::shared_ptr<Packages> findPackageWithCountry(const std::string& packageId,
                                                             const std::string& country) = 0;
    virtual std::shared_ptr<Packages> findPackageWithCity(const std::string& packageId,
                                                          std::int64_t cityId) = 0;
    virtual std::shared_ptr<Packages> findPackageWithChannel(const std::string& packageId,
                                                             std::int64_t channelId) = 0;
    virtual std::shared_ptr<Packages> findPackageWithPurpose(const std::string& packageId,
                                                             std::int64_t purposeId) = 0;
    virtual std::shared_ptr<Packages> findPackageWithProtocol(const std::string& packageId,
                                                              const std::string& protocol) = 0;
    // A committed delete records the ZephPackages update kind; true once committed.
    virtual bool deletePackage(const Packages& record) = 0;
};

} // namespace zephbpc
