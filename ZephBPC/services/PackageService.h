#pragma once

#include "ZephBPC/records/repositories/ChannelRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PackagesRepositoryProtocol.h"
#include "ZephBPC/records/repositories/ProtocolsRepositoryProtocol.h"
#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/OfferingLinks.h"
#include "ZephBPC/services/PackagesServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephPackages.h"

#include <memory>

namespace zephbpc {

// The packages, keyed by id (absent: the empty id). A package links protocols, channels,
// countries, cities and purposes.
//
//   added:    when no package has the id, a new record with the entry's fields (absent texts
//             empty, bandwidth 0), every stored member its lists name (whatever their flags)
//             and new custom attributes; a stored package is left as it is
//   updated:  the stored record takes the entry's fields (the id stays); members marked
//             deleted leave it, those marked added and not listed yet join it; custom
//             attributes change
//   deleted:  the stored record is deleted (the changes above are dropped; changed custom
//             attributes stay stored); also when "updated" is set
// The package is saved in a write of the service's own, which records no update kind; the
// repository records ZephPackages for a committed delete.
class PackageService : public PackagesServiceProtocol {
public:
    PackageService(std::shared_ptr<PackagesRepositoryProtocol> packageRepository,
                   std::shared_ptr<CountryRepositoryProtocol> countryRepository,
                   std::shared_ptr<CityRepositoryProtocol> cityRepository,
                   std::shared_ptr<ChannelRepositoryProtocol> channelRepository,
                   std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
                   std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
                   std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    void applyPackage(const PackagesModel& entry, int& processedCount,
                      int& failureCounter) override;

    // The completion adapters of the package queries: the result unchanged, or after an error
    // no result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephPackages>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephPackages>& response);
    static void forwardResult(std::shared_ptr<zephcore::ZephPackages> result,
                              const BaseExceptionPtr& error,
                              const ModelResponse<zephcore::ZephPackages>& response);

private:
    void addPackage(const PackagesModel& entry, int& failureCounter);
    void changePackage(const std::shared_ptr<Packages>& stored, const PackagesModel& entry,
                       int& failureCounter);
    OfferingLinks offerings() const;

    const std::shared_ptr<PackagesRepositoryProtocol> packageRepository_;
    const std::shared_ptr<CountryRepositoryProtocol> countryRepository_;
    const std::shared_ptr<CityRepositoryProtocol> cityRepository_;
    const std::shared_ptr<ChannelRepositoryProtocol> channelRepository_;
    const std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository_;
    const std::shared_ptr<PurposeRepositoryProtocol> purposeRepository_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
