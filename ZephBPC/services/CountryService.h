#pragma once

#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/services/CountryProtocolDnsService.h"
#include "ZephBPC/services/CountryServiceProtocol.h"
#include "ZephBPC/services/DatacentersServiceProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/ServiceResults.h"

#include "frameworks/ZephCore/ZephCountry.h"

#include <memory>

namespace zephbpc {

// The countries, keyed by their code (looked up in any letter case, stored as sent).
//
//   added:    when no country has the code, a new record with the entry's fields, its stored
//             data centres, new custom attributes and, per stored protocol, a link per stored
//             DNS entry; a stored country is left as it is
//   updated:  the stored record takes the entry's name, position, smart-dialing flag and
//             acknowledgement server (code and rank stay); data centres marked deleted leave
//             it, those marked added join it; custom attributes and links change (its protocol
//             list stays); it stays when "deleted" is set too
//   deleted:  the stored record is deleted (its links and attributes stay stored)
// The repository records the ZephCountry update kind for each committed save or delete.
class CountryService : public CountryServiceProtocol {
public:
    CountryService(std::shared_ptr<CountryRepositoryProtocol> countryRepository,
                   std::shared_ptr<DatacentersServiceProtocol> dataCenterService,
                   std::shared_ptr<CountryProtocolDnsService> countryProtocolDnsService,
                   std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                   std::shared_ptr<DnsServiceProtocol> dnsService,
                   std::shared_ptr<MasterCustomAttributeService> customAttributeObjService);

    CountryRepositoryProtocol& countryRepository() const override { return *countryRepository_; }

    void applyCountry(const CountryModel& entry, const DatabaseCompletion& outcome) override;
    std::optional<DatabaseError>
    replaceCities(const std::shared_ptr<Country>& country,
                  const std::vector<std::shared_ptr<City>>& cities) override;
    std::optional<DatabaseError> linkCity(const std::shared_ptr<Country>& country,
                                          const std::shared_ptr<City>& city) override;

    // The adapter of the country list queries: the list, or no list and ZephException 7301
    // (holding the repository's error when there is one) when there is an error or no
    // country.
    static void
    forwardCountries(std::optional<std::vector<std::shared_ptr<zephcore::ZephCountry>>> countries,
                     const BaseExceptionPtr& error,
                     const ModelsResponse<zephcore::ZephCountry>& response);
    // The adapter of the one-country query: the country, or nothing and 7301 when there is an
    // error, no country or a country without code.
    static void forwardCountry(std::shared_ptr<zephcore::ZephCountry> country,
                               const BaseExceptionPtr& error,
                               const ModelResponse<zephcore::ZephCountry>& response);

private:
    void addCountry(const CountryModel& entry, const DatabaseCompletion& outcome);
    void updateCountry(const std::shared_ptr<Country>& stored, const CountryModel& entry,
                       const DatabaseCompletion& outcome);
    void save(const std::shared_ptr<Country>& record, const DatabaseCompletion& outcome);

    const std::shared_ptr<CountryRepositoryProtocol> countryRepository_;
    const std::shared_ptr<DatacentersServiceProtocol> dataCenterService_;
    const std::shared_ptr<CountryProtocolDnsService> countryProtocolDnsService_;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService_;
    const std::shared_ptr<DnsServiceProtocol> dnsService_;
    const std::shared_ptr<MasterCustomAttributeService> customAttributeObjService_;
};

} // namespace zephbpc
