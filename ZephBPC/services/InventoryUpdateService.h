#pragma once

#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/InventoryError.h"
#include "ZephBPC/records/InventoryUpdateTypes.h"
#include "ZephBPC/records/repositories/InventoryUpdateRepositoryProtocol.h"

#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

namespace zephbpc {

class CityServiceProtocol;
class CountryServiceProtocol;
class ChannelsServiceProtocol;
class PurposeServiceProtocol;
class PackagesServiceProtocol;
class GroupServiceProtocol;
class TimestampServiceProtocol;
class DnsServiceProtocol;
class DatacentersServiceProtocol;
class ProtocolsServiceProtocol;
class OvpnConfigurationServiceProtocol;
class ResellerServiceProtocol;
class DefaultAccountServiceProtocol;
class MasterCustomAttributeServiceProtocol;

// Applies a delta inventory document entity by entity, in a fixed order, counting every failed
// write; reports the kinds written to the host's delegate.
class InventoryUpdateServiceProtocol {
public:
    virtual ~InventoryUpdateServiceProtocol() = default;

    // Applies every list of the document (a missing document gives every step an absent list)
    // and then, only when no step failed, stores its time stamp. Sends the change report, then
    // answers InventoryError::Update when a step failed.
    virtual std::optional<InventoryError>
    applyInventory(const std::shared_ptr<InventoryModel>& document) = 0;
};

class InventoryUpdateService : public InventoryUpdateServiceProtocol {
public:
    InventoryUpdateService(
        std::shared_ptr<InventoryUpdateRepositoryProtocol> updateLocalDataRepository,
        std::shared_ptr<CityServiceProtocol> cityService,
        std::shared_ptr<CountryServiceProtocol> countryService,
        std::shared_ptr<ChannelsServiceProtocol> channelService,
        std::shared_ptr<PurposeServiceProtocol> purposeService,
        std::shared_ptr<PackagesServiceProtocol> packageService,
        std::shared_ptr<GroupServiceProtocol> groupService,
        std::shared_ptr<TimestampServiceProtocol> timeStampService,
        std::shared_ptr<DnsServiceProtocol> dnsService,
        std::shared_ptr<DatacentersServiceProtocol> dataCenterService,
        std::shared_ptr<ProtocolsServiceProtocol> protocolService,
        std::shared_ptr<OvpnConfigurationServiceProtocol> ovpnConfigService,
        std::shared_ptr<ResellerServiceProtocol> resellerService,
        std::shared_ptr<DefaultAccountServiceProtocol> defaultAccountService,
        std::shared_ptr<MasterCustomAttributeServiceProtocol> customAttributeService);

    const std::shared_ptr<InventoryUpdateRepositoryProtocol> updateLocalDataRepository;
    const std::shared_ptr<CityServiceProtocol> cityService;
    const std::shared_ptr<CountryServiceProtocol> countryService;
    const std::shared_ptr<ChannelsServiceProtocol> channelService;
    const std::shared_ptr<PurposeServiceProtocol> purposeService;
    const std::shared_ptr<PackagesServiceProtocol> packageService;
    const std::shared_ptr<GroupServiceProtocol> groupService;
    const std::shared_ptr<TimestampServiceProtocol> timeStampService;
    const std::shared_ptr<DnsServiceProtocol> dnsService;
    const std::shared_ptr<DatacentersServiceProtocol> dataCenterService;
    const std::shared_ptr<ProtocolsServiceProtocol> protocolService;
    const std::shared_ptr<OvpnConfigurationServiceProtocol> ovpnConfigService;
    const std::shared_ptr<ResellerServiceProtocol> resellerService;
    const std::shared_ptr<DefaultAccountServiceProtocol> defaultAccountService;
    const std::shared_ptr<MasterCustomAttributeServiceProtocol> customAttributeService;

    std::optional<InventoryError>
    applyInventory(const std::shared_ptr<InventoryModel>& document) override;
    // Hands each country of the document to the country service, with the outcome callback.
    void insertCountries(const InventoryModel& document, const DatabaseCompletion& outcome);

    // Takes the recorded kinds (emptying the list) and, when there are any, has the facade's
    // singleton report them to its delegate.
    static void notifyInventoryDelegate();

    // The kinds without repeats, each at its first position.
    static std::vector<InventoryUpdateTypes>
    uniqueUpdateTypes(const std::vector<InventoryUpdateTypes>& types);
    // The core framework class of a kind.
    static std::type_index coreClass(InventoryUpdateTypes type);

private:
    // The stored countries' city lists after the document's added countries and cities.
    void linkCountryCities(const InventoryModel& document, int& failureCounter);
};

} // namespace zephbpc
