// The registrations of the library's container: the shared ones over the database repositories,
// and InventoryService under its class key.
#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/api/LibraryRegistrations.h"
#include "ZephBPC/records/models/Reseller.h"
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
#include "ZephBPC/records/repositories/MasterCustomAttributeRepository.h"
#include "ZephBPC/records/repositories/OvpnConfigRepository.h"
#include "ZephBPC/records/repositories/PackageRepository.h"
#include "ZephBPC/records/repositories/ProtocolsRepository.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepository.h"
#include "ZephBPC/records/repositories/PurposeRepository.h"
#include "ZephBPC/records/repositories/ResellerRepository.h"
#include "ZephBPC/records/repositories/TimestampRepository.h"

namespace zephbpc {

namespace {

// Maps each entity name that `registerLibraryDependencies` expects to its database repository. The
// names must match the template's, not the classes': `Channel` stands for `ChannelsRepository`. An
// entity added to the template needs an alias here and in the mock container's
// `RepositoryDoubles`, or that container no longer compiles.
struct DatabaseRepositories {
    using Country = CountryRepository;
    using City = CityRepository;
    using Purpose = PurposeRepository;
    using Channel = ChannelsRepository;
    using Group = GroupRepository;
    using Package = PackageRepository;
    using Protocols = ProtocolsRepository;
    using Timestamp = TimestampRepository;
    using DataCenter = DataCenterRepository;
    using Dns = DnsRepository;
    using CityProtocolDns = CityProtocolDnsRepository;
    using ChannelProtocolDns = ChannelProtocolDnsRepository;
    using CountryProtocolDns = CountryProtocolDnsRepository;
    using PurposeProtocolDns = PurposeProtocolDnsRepository;
    using DefaultAccount = DefaultAccountRepository;
    using OvpnConfig = OvpnConfigRepository;
    using Reseller = ResellerRepository;
    using MasterCustomAttribute = MasterCustomAttributeRepository;
};

} // namespace

// Handed to `ApiUrlsService` as a function, not as a value, so registering reads nothing and each
// call asks the repository again. It makes its own `ResellerRepository` instead of resolving one,
// so the mock container's API-URL service also gets its uid from there and not from the reseller
// double.
std::string registrations::storedResellerUid() {
    auto reseller = ResellerRepository().findReseller();
    return reseller ? reseller->resellerUId : std::string();
}

// Only stores factories, so a service may be registered before the services it depends on. Running
// it again replaces each of these registrations and drops the container-scoped objects kept for
// them.
void DIManager::registerDependencies() {
    registrations::registerLibraryDependencies<DatabaseRepositories>(dependencyContainer_);
    // The shared set registers the inventory service under its protocol alone; without this call
    // its class key would resolve to nullptr.
    registrations::registerInventoryServiceClass(dependencyContainer_);
}

} // namespace zephbpc
