/*
 * Applies a delta document to the store in one transaction, one entity kind after another.
 * applyInventory runs the steps through the entity services and gathers their failures in one
 * counter, linkCountryCities joins countries and cities once both are in, and the time stamp is
 * written at the end only while the counter is 0. One failed entry does not undo the others: they
 * commit, but the run answers InventoryError::Update and the stamp stays. The update kinds
 * gathered along the way go to the manager after the commit, through notifyInventoryDelegate.
 */
#include "ZephBPC/services/InventoryUpdateService.h"

#include "ZephBPC/api/ZephBPCManager.h"
#include "ZephBPC/records/Database.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/PendingUpdateTypes.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/ChannelsServiceProtocol.h"
#include "ZephBPC/services/CityServiceProtocol.h"
#include "ZephBPC/services/CountryServiceProtocol.h"
#include "ZephBPC/services/DatacentersServiceProtocol.h"
#include "ZephBPC/services/DefaultAccountServiceProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"
#include "ZephBPC/services/GroupServiceProtocol.h"
#include "ZephBPC/services/MasterCustomAttributeServiceProtocol.h"
#include "ZephBPC/services/OvpnConfigurationServiceProtocol.h"
#include "ZephBPC/services/PackagesServiceProtocol.h"
#include "ZephBPC/services/ProtocolsServiceProtocol.h"
#include "ZephBPC/services/PurposeServiceProtocol.h"
#include "ZephBPC/services/ResellerServiceProtocol.h"
#include "ZephBPC/services/TimestampService.h"

#include "frameworks/ZephCore/ZephChannel.h"
#include "frameworks/ZephCore/ZephCity.h"
#include "frameworks/ZephCore/ZephCountry.h"
#include "frameworks/ZephCore/ZephGroups.h"
#include "frameworks/ZephCore/ZephPackages.h"
#include "frameworks/ZephCore/ZephProtocol.h"
#include "platform/log/Log.h"

#include <unordered_set>

namespace zephbpc {

// The steps in applyInventory dereference the services without a check, so none of them may be
// null.
InventoryUpdateService::InventoryUpdateService(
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
    std::shared_ptr<MasterCustomAttributeServiceProtocol> customAttributeService)
    : updateLocalDataRepository(std::move(updateLocalDataRepository)),
      cityService(std::move(cityService)), countryService(std::move(countryService)),
      channelService(std::move(channelService)), purposeService(std::move(purposeService)),
      packageService(std::move(packageService)), groupService(std::move(groupService)),
      timeStampService(std::move(timeStampService)), dnsService(std::move(dnsService)),
      dataCenterService(std::move(dataCenterService)), protocolService(std::move(protocolService)),
      ovpnConfigService(std::move(ovpnConfigService)), resellerService(std::move(resellerService)),
      defaultAccountService(std::move(defaultAccountService)),
      customAttributeService(std::move(customAttributeService)) {}

std::optional<InventoryError>
InventoryUpdateService::applyInventory(const std::shared_ptr<InventoryModel>& document) {
    // Only failed writes count: an entry that needs no write (no flag, an "added" entry
    // already stored, a missing list) is no failure. Services that leave a failed write out of
    // their processed count are caught by the database's count of writes that did not commit.
    Database* database = DatabaseHelper::databaseInstance();
    const std::uint64_t failedWritesBefore = database ? database->failedWriteCount() : 0;
    int failureCounter = 0;
    int processedCount = 0; // what the services handled; not a measure of failure
    // Takes the place of a null document, so the steps run with absent lists and need no test of
    // the pointer.
    const InventoryModel none;
    const InventoryModel& doc = document ? *document : none;

    const auto applyAll = [&] {
        // applyMasterCustomAttribute takes no failure counter, and neither does
        // applyDefaultAccount below, so a failed write of either reaches the result only through
        // the database's count compared at the end.
        for (const auto& entry : ChangeFlags::entries(doc.custom_attributes)) {
            customAttributeService->applyMasterCustomAttribute(*entry, processedCount);
        }
        resellerService->applyReseller(doc.reseller, failureCounter);
        for (const auto& entry : ChangeFlags::entries(doc.default_account)) {
            defaultAccountService->applyDefaultAccount(*entry, processedCount);
        }
        dnsService->applyDnsList(doc.dns, failureCounter);
        for (const auto& entry : ChangeFlags::entries(doc.data_centers)) {
            dataCenterService->applyDataCenter(*entry, failureCounter);
        }
        for (const auto& entry : ChangeFlags::entries(doc.protocols)) {
            protocolService->applyProtocol(*entry, processedCount, failureCounter);
        }
        ovpnConfigService->applyOvpnConfigurations(doc.ovpn_configuration, failureCounter);
        insertCountries(doc, [&](std::optional<DatabaseError> error) {
            if (error)
                ++failureCounter;
        });
        for (const auto& entry : ChangeFlags::entries(doc.cities)) {
            cityService->applyCity(*entry, processedCount, failureCounter);
        }
        // Needs the countries and cities of this document stored first, since it looks up both in
        // the repository.
        linkCountryCities(doc, failureCounter);
        for (const auto& entry : ChangeFlags::entries(doc.channels)) {
            channelService->applyChannel(*entry, processedCount, failureCounter);
        }
        for (const auto& entry : ChangeFlags::entries(doc.purposes)) {
            purposeService->applyPurpose(*entry, processedCount, failureCounter);
        }
        for (const auto& entry : ChangeFlags::entries(doc.packages)) {
            packageService->applyPackage(*entry, processedCount, failureCounter);
        }
        // Groups come after protocols, countries, cities, channels, purposes and packages because
        // a new group links only members that are already stored; one added by the same document
        // would otherwise be missed.
        for (const auto& entry : ChangeFlags::entries(doc.groups)) {
            groupService->applyGroup(*entry, processedCount, failureCounter);
        }

        // A failed write that a step already counted adds to the counter again here, which changes
        // nothing because the counter is only compared with 0. Without a database this makes the
        // run fail and keeps the time stamp from being written.
        if (!database || database->failedWriteCount() != failedWritesBefore)
            ++failureCounter;

        // Last, and only after every change went in: a failed update is asked for again.
        if (failureCounter == 0)
            timeStampService->updateTimestamp(doc.extras, [&](std::optional<DatabaseError> error) {
                if (error)
                    ++failureCounter;
            });
    };
    // One transaction: each write of the steps is a savepoint of it, so a failed write still
    // fails (and counts) alone, and nothing is visible before the whole delta commits.
    if (!database) {
        applyAll();
    } else if (auto error = database->writeBatch(applyAll)) {
        platform::printLine("The inventory changes were not stored: " + error->message);
        // The batch can fail after applyAll ended with a count of 0, so the failure has to be
        // added here to reach the result.
        ++failureCounter;
        // Cleared before notifyInventoryDelegate below, which then finds no kinds and reports
        // nothing.
        pendingUpdateTypes().clear(); // nothing changed
    }
    // The lookups follow the committed data before the change is reported.
    if (database)
        database->refreshLocations();

    // Runs even when some entries failed, as the changes of the others are committed and their
    // kinds have to be reported.
    notifyInventoryDelegate();
    if (failureCounter > 0)
        return InventoryError::Update;
    return std::nullopt;
}

void InventoryUpdateService::insertCountries(const InventoryModel& document,
                                             const DatabaseCompletion& outcome) {
    for (const auto& entry : ChangeFlags::entries(document.countries)) {
        countryService->applyCountry(*entry, outcome);
    }
}

// Works in two passes. The first gives each added country the stored cities of its code; the
// second links each added city to its country, which also covers a country that was stored before
// this document. With country "DE" and city 7 of "DE" both added, the first pass already finds
// city 7, and linkCity meets it again in the second.
void InventoryUpdateService::linkCountryCities(const InventoryModel& document,
                                               int& failureCounter) {
    CountryRepositoryProtocol& countries = countryService->countryRepository();
    // An added country takes the stored cities of its code; a missing record means its own
    // write failed, which its step counted.
    for (const auto& entry : ChangeFlags::entries(document.countries)) {
        if (!ChangeFlags::added(*entry))
            continue;
        const std::string code = entry->country.value_or("");
        auto country = countries.getCountryRecord(code);
        // replaceCities and linkCity answer a value that tests true on failure, hence the count in
        // the branch. A missing record skips the call and counts nothing.
        if (country && countryService->replaceCities(country, countries.getCityRecords(code)))
            ++failureCounter;
    }
    for (const auto& entry : ChangeFlags::entries(document.cities)) {
        if (!ChangeFlags::added(*entry))
            continue;
        auto country = countries.getCountryRecord(entry->country.value_or(""));
        auto city = country ? countries.getCityRecord(entry->cityId.value_or(0)) : nullptr;
        if (city && countryService->linkCity(country, city))
            ++failureCounter;
    }
}

// Also called by storeFullInventory, after it has put all six kinds in the pending list. Both
// callers refresh the locations first, so that whoever is told of the change finds lookups that
// match the new data.
void InventoryUpdateService::notifyInventoryDelegate() {
    const auto kinds = pendingUpdateTypes().takeAll();
    if (kinds.empty())
        return;
    if (auto manager = ZephBPCManager::shared())
        manager->reportInventoryUpdate(kinds);
}

// Keeps the first occurrence of each kind, in the order given: City, Country, City becomes City,
// Country. insert().second is true only for a kind not seen before.
std::vector<InventoryUpdateTypes>
InventoryUpdateService::uniqueUpdateTypes(const std::vector<InventoryUpdateTypes>& types) {
    std::vector<InventoryUpdateTypes> unique;
    std::unordered_set<InventoryUpdateTypes> seen;
    for (auto type : types)
        if (seen.insert(type).second)
            unique.push_back(type);
    return unique;
}

std::type_index InventoryUpdateService::coreClass(InventoryUpdateTypes type) {
    // There is no default label, so a compiler that checks enum switches can point out a new kind
    // without a case. ZephProtocol leaves the switch for the return at the end, where a kind
    // without a case would end up too.
    switch (type) {
    case InventoryUpdateTypes::ZephCountry:
        return typeid(zephcore::ZephCountry);
    case InventoryUpdateTypes::ZephCity:
        return typeid(zephcore::ZephCity);
    case InventoryUpdateTypes::ZephChannel:
        return typeid(zephcore::ZephChannel);
    case InventoryUpdateTypes::ZephGroups:
        return typeid(zephcore::ZephGroups);
    case InventoryUpdateTypes::ZephPackages:
        return typeid(zephcore::ZephPackages);
    case InventoryUpdateTypes::ZephProtocol:
        break;
    }
    return typeid(zephcore::ZephProtocol);
}

} // namespace zephbpc
