#pragma once

// The registrations the library's two containers share (DIManager with the database repositories,
// DIManagerMock with the in-memory doubles): per entity, the repository, then the service under
// its protocol and its class; the inventory, API-URL and inventory-update objects; the access
// token and its manager. Everything is built anew for each resolution (graph scope) but the
// API-URL service, the empty access token and the access-token manager (container scope). The
// class key of InventoryService is each container's own business.

#include "ZephBPC/api/DIContainer.h"
#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/InventoryNetwork.h"
#include "ZephBPC/records/repositories/ApiUrlsRepository.h"
#include "ZephBPC/records/repositories/InventoryRepository.h"
#include "ZephBPC/records/repositories/InventoryUpdateRepository.h"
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

#include <memory>
#include <string>

namespace zephbpc::registrations {

// The uid of the first stored reseller (empty without one): the API-URL document's path.
std::string storedResellerUid();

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

// The shared registrations, with the repository classes that `Repositories` names per entity
// (`Country`, `City`, `Purpose`, `Channel`, `Group`, `Package`, `Protocols`, `Timestamp`,
// `DataCenter`, `Dns`, `CityProtocolDns`, `ChannelProtocolDns`, `CountryProtocolDns`,
// `PurposeProtocolDns`, `DefaultAccount`, `OvpnConfig`, `Reseller`, `MasterCustomAttribute`).
template <class Repositories> void registerLibraryDependencies(DIContainer& c) {
    using Scope = DIContainer::ObjectScope;
    using R = Repositories;

    registerPlain<InventoryNetworkProtocol, InventoryNetwork>(c);
    registerPlain<InventoryRepositoryProtocol, InventoryRepository>(c);
    c.autoRegister<InventoryServiceProtocol, InventoryService, InventoryNetworkProtocol,
                   InventoryRepositoryProtocol>();

    registerPlain<CountryRepositoryProtocol, typename R::Country>(c);
    registerService<CountryServiceProtocol, CountryService, CountryRepositoryProtocol,
                    DatacentersServiceProtocol, CountryProtocolDnsService, ProtocolsServiceProtocol,
                    DnsServiceProtocol, MasterCustomAttributeService>(c);

    registerPlain<CityRepositoryProtocol, typename R::City>(c);
    registerService<CityServiceProtocol, CityService, CityRepositoryProtocol,
                    DatacentersServiceProtocol, ProtocolsServiceProtocol, DnsServiceProtocol,
                    CityProtocolDnsServiceProtocol, MasterCustomAttributeService,
                    CountryServiceProtocol>(c);

    registerPlain<PurposeRepositoryProtocol, typename R::Purpose>(c);
    registerService<PurposeServiceProtocol, PurposeService, PurposeRepositoryProtocol,
                    ProtocolsServiceProtocol, DnsServiceProtocol, PurposeProtocolDnsServiceProtocol,
                    CountryServiceProtocol, MasterCustomAttributeService>(c);

    registerPlain<ChannelRepositoryProtocol, typename R::Channel>(c);
    registerService<ChannelsServiceProtocol, ChannelsService, ChannelRepositoryProtocol,
                    ProtocolsServiceProtocol, DnsServiceProtocol, ChannelProtocolDnsServiceProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<GroupRepositoryProtocol, typename R::Group>(c);
    registerService<GroupServiceProtocol, GroupService, GroupRepositoryProtocol,
                    CountryRepositoryProtocol, CityRepositoryProtocol, ChannelRepositoryProtocol,
                    ProtocolsRepositoryProtocol, PackagesRepositoryProtocol,
                    PurposeRepositoryProtocol, MasterCustomAttributeService>(c);

    registerPlain<PackagesRepositoryProtocol, typename R::Package>(c);
    registerService<PackagesServiceProtocol, PackageService, PackagesRepositoryProtocol,
                    CountryRepositoryProtocol, CityRepositoryProtocol, ChannelRepositoryProtocol,
                    ProtocolsRepositoryProtocol, PurposeRepositoryProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<ProtocolsRepositoryProtocol, typename R::Protocols>(c);
    registerService<ProtocolsServiceProtocol, ProtocolsService, ProtocolsRepositoryProtocol,
                    MasterCustomAttributeService>(c);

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

    registerPlain<TimestampRepositoryProtocol, typename R::Timestamp>(c);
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

    registerPlain<DatacentersRepositoryProtocol, typename R::DataCenter>(c);
    registerService<DatacentersServiceProtocol, DataCenterService, DatacentersRepositoryProtocol,
                    MasterCustomAttributeService>(c);

    registerPlain<DnsRepositoryProtocol, typename R::Dns>(c);
    registerService<DnsServiceProtocol, DnsService, DnsRepositoryProtocol>(c);

    registerPlain<CityProtocolDnsRepositoryProtocol, typename R::CityProtocolDns>(c);
    registerService<CityProtocolDnsServiceProtocol, CityProtocolDnsService,
                    CityProtocolDnsRepositoryProtocol>(c);

    registerPlain<ChannelProtocolDnsRepositoryProtocol, typename R::ChannelProtocolDns>(c);
    registerService<ChannelProtocolDnsServiceProtocol, ChannelProtocolDnsService,
                    ChannelProtocolDnsRepositoryProtocol>(c);

    registerPlain<CountryProtocolDnsRepositoryProtocol, typename R::CountryProtocolDns>(c);
    registerService<CountryProtocolDnsServiceProtocol, CountryProtocolDnsService,
                    CountryProtocolDnsRepositoryProtocol>(c);

    registerPlain<PurposeProtocolDnsRepositoryProtocol, typename R::PurposeProtocolDns>(c);
    registerService<PurposeProtocolDnsServiceProtocol, PurposeProtocolDnsService,
                    PurposeProtocolDnsRepositoryProtocol>(c);

    registerPlain<DefaultAccountRepositoryProtocol, typename R::DefaultAccount>(c);
    registerService<DefaultAccountServiceProtocol, DefaultAccountService,
                    DefaultAccountRepositoryProtocol>(c);

    registerPlain<OvpnConfigurationRepositoryProtocol, typename R::OvpnConfig>(c);
    registerService<OvpnConfigurationServiceProtocol, OvpnConfigService,
                    OvpnConfigurationRepositoryProtocol, ProtocolsServiceProtocol>(c);

    registerPlain<ResellerRepositoryProtocol, typename R::Reseller>(c);
    registerService<ResellerServiceProtocol, ResellerService, ResellerRepositoryProtocol>(c);

    registerPlain<MasterCustomAttributeRepositoryProtocol, typename R::MasterCustomAttribute>(c);
    registerService<MasterCustomAttributeServiceProtocol, MasterCustomAttributeService,
                    MasterCustomAttributeRepositoryProtocol>(c);
}

// InventoryService under its class key, built like its protocol key.
inline void registerInventoryServiceClass(DIContainer& c) {
    c.autoRegister<InventoryService, InventoryService, InventoryNetworkProtocol,
                   InventoryRepositoryProtocol>();
}

} // namespace zephbpc::registrations
