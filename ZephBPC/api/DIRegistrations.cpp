// The registrations of the library's container: per entity, the repository, then the service
// under its protocol and its class. Everything is built anew for each resolution (graph scope)
// but the API-URL service, the empty access token and the access-token manager (container
// scope).
#include "ZephBPC/api/DIManager.h"

#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/InventoryNetwork.h"
#include "ZephBPC/records/models/Reseller.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"
#include "ZephBPC/records/repositories/ChannelProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/ChannelsRepository.h"
#include "ZephBPC/records/repositories/CityProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CityRepository.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/CountryRepository.h"
#include "ZephBPC/records/repositories/DataCenterRepository.h"
#include "ZephBPC/records/repositories/DefaultAccountRepository.h"
#include "ZephBPC/records/repositories/DnsRepository.h"
#include "ZephBPC/records/repositories/GroupRepository.h"
#include "ZephBPC/records/repositories/InventoryRepository.h"
#include "ZephBPC/records/repositories/InventoryUpdateRepository.h"
#include "ZephBPC/records/repositories/MasterCustomAttributeRepository.h"
#include "ZephBPC/records/repositories/OvpnConfigRepository.h"
#include "ZephBPC/records/repositories/PackageRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepository.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/PurposeRepository.h"
#include "ZephBPC/records/repositories/ResellerRepository.h"
#include "ZephBPC/records/repositories/TimestampRepository.h"
#include "ZephBPC/services/ChannelProtocolDnsService.h"
#include "ZephBPC/services/ChannelsService.h"
#include "ZephBPC/services/CityProtocolDnsService.h"
#include "ZephBPC/services/CityService.h"
#include "ZephBPC/services/CountryProtocolDnsService.h"
#include "ZephBPC/services/CountryService.h"
#include "ZephBPC/services/DataCenterService.h"
#include "ZephBPC/services/DefaultAccountService.h"
#include "ZephBPC/services/DnsService.h"
#include "ZephBPC/services/GroupService.h"
#include "ZephBPC/services/InventoryService.h"
#include "ZephBPC/services/InventoryUpdateService.h"
#include "ZephBPC/services/MasterCustomAttributeService.h"
#include "ZephBPC/services/OvpnConfigService.h"
#include "ZephBPC/services/PackageService.h"
#include "ZephBPC/services/ProtocolsService.h"
#include "ZephBPC/services/PurposeProtocolDnsService.h"
#include "ZephBPC/services/PurposeService.h"
#include "ZephBPC/services/ResellerService.h"
#include "ZephBPC/services/TimestampService.h"

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/ZephConfiguration.h"

namespace zephbpc {

namespace {

using Scope = DIContainer::ObjectScope;

// A repository (or network object) built by its plain constructor.
template <class Key, class Impl> void registerPlain(DIContainer& container) {
    container.autoRegister<Key, Impl>();
}

// A service under its protocol key and its class key, built from its dependencies.
template <class Protocol, class Service, class... Dependencies>
void registerService(DIContainer& container) {
    container.autoRegister<Protocol, Service, Dependencies...>();
    container.autoRegister<Service, Service, Dependencies...>();
}

// The uid of the first stored reseller (empty without one): the API-URL document's path.
std::string storedResellerUid() {
    auto reseller = ResellerRepository().findReseller();
    return reseller ? reseller->resellerUId : std::string();
}

} // namespace

void DIManager::registerDependencies() {
    DIContainer& c = dependencyContainer_;

    registerPlain<CountryRepositoryProtocol, CountryRepository>(c);
    registerService<CountryServiceProtocol, CountryService, CountryRepositoryProtocol,
                    DatacentersServiceProtocol, CountryProtocolDnsService, ProtocolsServiceProtocol,
                    DnsServiceProtocol, MasterCustomAttributeService>(c);

    registerPlain<CityRepositoryProtocol, CityRepository>(c);
    registerService<CityServiceProtocol, CityService, CityRepositoryProtocol,
                    DatacentersServiceProtocol, ProtocolsServiceProtocol, DnsServiceProtocol,
                    CityProtocolDnsServiceProtocol, MasterCustomAttributeService,
                    CountryServiceProtocol>(c);

    registerPlain<PurposeRepositoryProtocol, PurposeRepository>(c);
    registerService<PurposeServiceProtocol, PurposeService, PurposeRepositoryProtocol,
                    ProtocolsServiceProtocol, DnsServiceProtocol, PurposeProtocolDnsServiceProtocol,
                    CountryServiceProtocol, MasterCustomAttributeService>(c);

    registerPlain<ChannelRepositoryProtocol, ChannelsRepository>(c);
    registerService<ChannelsServiceProtocol, ChannelsService, ChannelRepositoryProtocol,
                    ProtocolsServiceProtocol, DnsServiceProtocol, ChannelProtocolDnsServiceProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<GroupRepositoryProtocol, GroupRepository>(c);
    registerService<GroupServiceProtocol, GroupService, GroupRepositoryProtocol,
                    CountryRepositoryProtocol, CityRepositoryProtocol, ChannelRepositoryProtocol,
                    ProtocolsRepositoryProtocol, PackagesRepositoryProtocol,
                    PurposeRepositoryProtocol, MasterCustomAttributeService>(c);

    registerPlain<PackagesRepositoryProtocol, PackageRepository>(c);
    registerService<PackagesServiceProtocol, PackageService, PackagesRepositoryProtocol,
                    CountryRepositoryProtocol, CityRepositoryProtocol, ChannelRepositoryProtocol,
                    ProtocolsRepositoryProtocol, PurposeRepositoryProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<ProtocolsRepositoryProtocol, ProtocolsRepository>(c);
    registerService<ProtocolsServiceProtocol, ProtocolsService, ProtocolsRepositoryProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<InventoryNetworkProtocol, InventoryNetwork>(c);
    registerPlain<InventoryRepositoryProtocol, InventoryRepository>(c);
    registerService<InventoryServiceProtocol, InventoryService, InventoryNetworkProtocol,
                    InventoryRepositoryProtocol>(c);

    // The API-URL service: its class key is one shared object, its protocol key a new one
    // for each resolution.
    registerPlain<ApiUrlNetworkProtocol, ApiUrlsNetwork>(c);
    registerPlain<ApiUrlsRepositoryProtocol, ApiUrlsRepository>(c);
    const auto makeApiUrlsService =
        [](DIContainer::Resolver& resolver) -> std::shared_ptr<ApiUrlsService> {
        auto network = resolver.resolve<ApiUrlNetworkProtocol>();
        auto repository = resolver.resolve<ApiUrlsRepositoryProtocol>();
        if (!network || !repository)
            return nullptr;
        return std::make_shared<ApiUrlsService>(std::move(network), std::move(repository),
                                                storedResellerUid);
    };
    c.registerType<ApiUrlServiceProtocol>(makeApiUrlsService);
    c.registerType<ApiUrlsService>(makeApiUrlsService, Scope::container);

    registerPlain<TimestampRepositoryProtocol, TimestampRepository>(c);
    registerService<TimestampServiceProtocol, TimestampService, TimestampRepositoryProtocol>(c);

    registerPlain<InventoryUpdateRepositoryProtocol, InventoryUpdateRepository>(c);
    registerService<InventoryUpdateServiceProtocol, InventoryUpdateService,
                    InventoryUpdateRepositoryProtocol, CityServiceProtocol, CountryServiceProtocol,
                    ChannelsServiceProtocol, PurposeServiceProtocol, PackagesServiceProtocol,
                    GroupServiceProtocol, TimestampServiceProtocol, DnsServiceProtocol,
                    DatacentersServiceProtocol, ProtocolsServiceProtocol,
                    OvpnConfigurationServiceProtocol, ResellerServiceProtocol,
                    DefaultAccountServiceProtocol, MasterCustomAttributeServiceProtocol>(c);

    c.autoRegister<zephcore::AccessTokenModel, zephcore::AccessTokenModel>(Scope::container);
    // Needs a configuration, which has no registration: the facade builds its own manager.
    c.autoRegister<AccessTokenManager, AccessTokenManager, zephcore::ZephConfiguration,
                   ApiUrlsService>(Scope::container);

    registerPlain<DatacentersRepositoryProtocol, DataCenterRepository>(c);
    registerService<DatacentersServiceProtocol, DataCenterService, DatacentersRepositoryProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<DnsRepositoryProtocol, DnsRepository>(c);
    registerService<DnsServiceProtocol, DnsService, DnsRepositoryProtocol>(c);

    registerPlain<CityProtocolDnsRepositoryProtocol, CityProtocolDnsRepository>(c);
    registerService<CityProtocolDnsServiceProtocol, CityProtocolDnsService,
                    CityProtocolDnsRepositoryProtocol>(c);

    registerPlain<ChannelProtocolDnsRepositoryProtocol, ChannelProtocolDnsRepository>(c);
    registerService<ChannelProtocolDnsServiceProtocol, ChannelProtocolDnsService,
                    ChannelProtocolDnsRepositoryProtocol>(c);

    registerPlain<CountryProtocolDnsRepositoryProtocol, CountryProtocolDnsRepository>(c);
    registerService<CountryProtocolDnsServiceProtocol, CountryProtocolDnsService,
                    CountryProtocolDnsRepositoryProtocol>(c);

    registerPlain<PurposeProtocolDnsRepositoryProtocol, PurposeProtocolDnsRepository>(c);
    registerService<PurposeProtocolDnsServiceProtocol, PurposeProtocolDnsService,
                    PurposeProtocolDnsRepositoryProtocol>(c);

    registerPlain<DefaultAccountRepositoryProtocol, DefaultAccountRepository>(c);
    registerService<DefaultAccountServiceProtocol, DefaultAccountService,
                    DefaultAccountRepositoryProtocol>(c);

    registerPlain<OvpnConfigurationRepositoryProtocol, OvpnConfigRepository>(c);
    registerService<OvpnConfigurationServiceProtocol, OvpnConfigService,
                    OvpnConfigurationRepositoryProtocol, ProtocolsServiceProtocol>(c);

    registerPlain<ResellerRepositoryProtocol, ResellerRepository>(c);
    registerService<ResellerServiceProtocol, ResellerService, ResellerRepositoryProtocol>(c);

    registerPlain<MasterCustomAttributeRepositoryProtocol, MasterCustomAttributeRepository>(c);
    registerService<MasterCustomAttributeServiceProtocol, MasterCustomAttributeService,
                    MasterCustomAttributeRepositoryProtocol>(c);
}

} // namespace zephbpc
