/*
 * Applies one city entry of a delta document to the store. applyCity picks the path from the
 * entry's flags, and addCity and updateCity each fill a record and hand it to the shared save as
 * their last step. Country, data centres, custom attributes and DNS links are resolved through the
 * other services' repositories before that save. The two counters are passed by reference through
 * the whole path, so one entry can raise both.
 */
#include "ZephBPC/services/CityService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/CityProtocolDns.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/MemberLinks.h"
#include "ZephBPC/services/ProtocolLinkChanges.h"

namespace zephbpc {

namespace {

// City links carry the city's id and every "api_endpoint"; a link refreshed for an added
// protocol becomes active.
ProtocolLinkChanges<CityProtocolDns> linkChanges(CityProtocolDnsRepositoryProtocol& links,
                                                 ProtocolsServiceProtocol& protocols,
                                                 DnsServiceProtocol& dns, std::int64_t cityId) {
    // addedProtocolActivates is left at its default here, whereas the channel rules switch it off.
    ProtocolLinkRules<CityProtocolDns> rules;
    rules.setOwner = [cityId](CityProtocolDns& link) { link.cityId = cityId; };
    rules.findLink = [&links, cityId](const std::string& protocol, std::int64_t dnsId) {
        return links.getCityProtocolDns(cityId, protocol, dnsId);
    };
    rules.findLinks = [&links, cityId](const std::string& protocol) {
        return links.getCityProtocolDnsList(cityId, protocol);
    };
    return {std::move(rules), protocols.protocolRepository(), dns.repository()};
}

} // namespace

// The initialisers follow the declaration order of the members, not that of the parameters:
// countryService comes last as an argument but its member is second.
CityService::CityService(std::shared_ptr<CityRepositoryProtocol> cityRepository,
                         std::shared_ptr<DatacentersServiceProtocol> datacenterService,
                         std::shared_ptr<ProtocolsServiceProtocol> protocolService,
                         std::shared_ptr<DnsServiceProtocol> dnsService,
                         std::shared_ptr<CityProtocolDnsServiceProtocol> cityProtocolDnsService,
                         std::shared_ptr<MasterCustomAttributeService> customAttributeObjService,
                         std::shared_ptr<CountryServiceProtocol> countryService)
    : cityRepository_(std::move(cityRepository)), countryService_(std::move(countryService)),
      datacenterService_(std::move(datacenterService)),
      protocolService_(std::move(protocolService)), dnsService_(std::move(dnsService)),
      cityProtocolDnsService_(std::move(cityProtocolDnsService)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void CityService::applyCity(const CityModel& entry, int& processedCount, int& failureCounter) {
    // Tested first, so an entry marked added is never treated as an update or a delete, whatever
    // other flags it carries.
    if (ChangeFlags::added(entry)) {
        addCity(entry, processedCount, failureCounter);
        return;
    }
    if (!ChangeFlags::changed(entry))
        return;
    // The lists are read only when a flagged nested entry may change them; otherwise the
    // record's own fields are all an update writes and a delete needs.
    const std::int64_t cityId = entry.cityId.value_or(0);
    // An update that just renames the city uses getCityFields; one that also carries an added data
    // centre uses getCityRecord. A plain delete takes the light read even when nested entries are
    // flagged.
    auto stored = ChangeFlags::updated(entry) && ChangeFlags::membersFlagged(entry)
                      ? cityRepository_->getCityRecord(cityId)
                      : cityRepository_->getCityFields(cityId);
    // An unknown id ends the entry here with neither counter raised.
    if (!stored)
        return;
    // With both flags set the update wins and the city stays. A delete that returns false leaves
    // both counters as they were.
    if (ChangeFlags::updated(entry))
        updateCity(stored, entry, processedCount, failureCounter);
    else if (cityRepository_->deleteCity(*stored))
        ++processedCount;
}

void CityService::addCity(const CityModel& entry, int& processedCount, int& failureCounter) {
    const std::int64_t cityId = entry.cityId.value_or(0);
    // Only existence matters, so the light read is enough. A city already stored is neither
    // changed nor counted.
    if (cityRepository_->getCityFields(cityId))
        return;
    auto record = std::make_shared<City>();
    record->cityId = cityId;
    record->name = entry.name;
    const std::string code = entry.country.value_or("");
    // An unknown country does not stop the add: the city is still saved, without a country. Such
    // an entry raises failureCounter by 1 and, once the save is committed, processedCount by 1 as
    // well.
    if (countryService_->countryRepository().storedCountryCode(code))
        record->country = code;
    else
        ++failureCounter;
    // None of the three list steps gets a failure callback, so in this method the country check
    // alone can raise failureCounter.
    MemberLinks::dataCenters(datacenterService_->repository())
        .appendAll(record->data_centers, entry.data_centers);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .appendAll(record->custom_attributes, entry.custom_attributes);
    linkChanges(cityProtocolDnsService_->repository(), *protocolService_, *dnsService_, cityId)
        .makeLinks(record->protocols, record->cityProtocolDns, entry.protocols);
    save(record, processedCount);
}

void CityService::updateCity(const std::shared_ptr<City>& stored, const CityModel& entry,
                             int& processedCount, int& failureCounter) {
    // Uses the same fallback to 0 as applyCity, so the links carry the id under which the record
    // was found.
    const std::int64_t cityId = entry.cityId.value_or(0);
    const auto failed = [&] { ++failureCounter; };
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->name = entry.name;
    // Takes the code as the repository returns it, while addCity keeps the spelling of the entry.
    // Without a match the copy keeps its old country, and no failure is counted.
    if (auto code =
            countryService_->countryRepository().storedCountryCode(entry.country.value_or("")))
        copy->country = *code;
    // The list steps from here on rely on the read chosen in applyCity. A new kind of nested
    // change must also be covered by ChangeFlags::membersFlagged, or the copy may come from a read
    // without its lists.
    CustomAttributeChanges(customAttributeObjService_->repository())
        .applyAll(copy->custom_attributes, entry.custom_attributes, failed);
    // Needs the stored list beside the copy's own, and takes no failure callback, unlike the
    // attribute and link steps.
    MemberLinks::dataCenters(datacenterService_->repository())
        .applyAll(copy->data_centers, stored->data_centers, entry.data_centers);
    linkChanges(cityProtocolDnsService_->repository(), *protocolService_, *dnsService_, cityId)
        .applyAll(copy->cityProtocolDns, entry.protocols, failed);
    save(copy, processedCount);
}

void CityService::save(const std::shared_ptr<City>& record, int& processedCount) {
    // Success is the only outcome recorded: an error leaves both counters alone, so callers see it
    // as a missing rise in processedCount.
    cityRepository_->insertCity(record, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

void CityService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephCity>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephCity>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

void CityService::forwardResult(std::shared_ptr<zephcore::ZephCity> result,
                                const BaseExceptionPtr& error,
                                const ModelResponse<zephcore::ZephCity>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

} // namespace zephbpc
