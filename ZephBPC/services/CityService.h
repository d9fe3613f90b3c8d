#pragma once

#include "ZephBPC/records/repositories/CityRepositoryProtocol.h"
#include "ZephBPC/services/CityProtocolDnsServiceProtocol.h"
#include "ZephBPC/services/CityServiceProtocol.h"
#include "ZephBPC/services/CountryServiceProtocol.h"
#include "ZephBPC/services/DatacentersServiceProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephCity.h"

#include <memory>

namespace zephbpc {

// The cities, keyed by id (absent: 0). A city names its country by code.
//
//   added:    when no city has the id, a new record with the entry's name, the code of its
//             country as sent (when that country is stored; otherwise none, and one failure),
//             its stored data centres, new custom attributes and, per stored protocol, a link
//             per stored DNS entry; a stored city is left as it is
//   updated:  the stored record takes the entry's name and its stored country's code; data
//             centres marked deleted leave it, those marked added join it; custom attributes and
//             links change (its protocol list stays); it stays when "deleted" is set too
//   deleted:  the stored record is deleted (its links and attributes stay stored)
// The repository records the ZephCity update kind for each committed save or delete.
class CityService : public CityServiceProtocol {
public:
    CityService(std::shared_ptr<CityRepositoryProtocol> cityRepository,
                std::shared_ptr<DatacentersServiceProtocol> datacenterService,
                std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                std::shared_ptr<DnsServiceProtocol> dnsService,
                std::shared_ptr<CityProtocolDnsServiceProtocol> cityProtocolDnsService,
                std::shared_ptr<MasterCustomAttributeService> customAttributeObjService,
                std::shared_ptr<CountryServiceProtocol> countryService);

    void applyCity(const CityModel& entry, int& processedCount, int& failureCounter) override;

    // The completion adapters of the city queries: the result unchanged, or after an error no
    // result and ZephException 7301 holding it.
    static void
    forwardResult(std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>> result,
                  const BaseExceptionPtr& error,
                  const ModelsResponse<zephcore::ZephCity>& response);
    static void forwardResult(std::shared_ptr<zephcore::ZephCity> result,
                              const BaseExceptionPtr& error,
                              const ModelResponse<zephcore::ZephCity>& response);

private:
    void addCity(const CityModel& entry, int& processedCount, int& failureCounter);
    void updateCity(const std::shared_ptr<City>& stored, const CityModel& entry,
                    int& processedCount, int& failureCounter);
    void save(const std::shared_ptr<City>& record, int& processedCount);

    const std::shared_ptr<CityRepositoryProtocol> cityRepository_;
    const std::shared_ptr<CountryServiceProtocol> countryService_;
    const std::shared_ptr<DatacentersServiceProtocol> datacenterService_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    const std::shared_ptr<DnsServiceProtocol> dnsService_;
    const std::shared_ptr<CityProtocolDnsServiceProtocol> cityProtocolDnsService_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
