#pragma once

#include "ZephBPC/records/repositories/PurposeRepositoryProtocol.h"
#include "ZephBPC/services/CountryServiceProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/PurposeProtocolDnsServiceProtocol.h"
#include "ZephBPC/services/PurposeServiceProtocol.h"

#include <memory>

namespace zephbpc {

// The purposes, keyed by id (absent: 0).
//
//   added:    when no purpose has the id, a new record with the entry's name, its stored
//             countries, new custom attributes and, per stored protocol, a link per stored DNS
//             entry (links take no "api_endpoint"); a stored purpose is left as it is
//   updated:  the stored record takes the entry's name; countries marked deleted leave it,
//             those marked added join it (again, when listed already); custom attributes and
//             links change (its protocol list stays; a stored link refreshed for an added entry
//             keeps its id, "api_endpoint" and state); it stays when "deleted" is set too
//   deleted:  the stored record is deleted (its links and attributes stay stored)
// No update kind is recorded.
class PurposeService : public PurposeServiceProtocol {
public:
    PurposeService(std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
                   std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                   std::shared_ptr<DnsServiceProtocol> dnsService,
                   std::shared_ptr<PurposeProtocolDnsServiceProtocol> purposelProtocolDnsService,
                   std::shared_ptr<CountryServiceProtocol> countryService,
                   std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    void applyPurpose(const PurposesModel& entry, int& processedCount,
                      int& failureCounter) override;

private:
    void save(const std::shared_ptr<Purposes>& record, int& processedCount);

    const std::shared_ptr<PurposeRepositoryProtocol> purposeRepository_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    const std::shared_ptr<DnsServiceProtocol> dnsService_;
    const std::shared_ptr<CountryServiceProtocol> countryService_;
    const std::shared_ptr<PurposeProtocolDnsServiceProtocol> purposelProtocolDnsService_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
