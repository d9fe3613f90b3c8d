/*
 * Applies country entries to the stored records and turns query results into responses. The
 * entry's flags lead applyCountry to a new record, a rewritten detached copy of the stored one, or
 * a delete. Both record paths let helper classes work on the data centres, custom attributes and
 * protocol links before save hands the record to the repository. City lists go another way:
 * replaceCities and linkCity write a detached copy through ServiceWrites.
 */
#include "ZephBPC/services/CountryService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/City.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"
#include "ZephBPC/records/models/Datacenters.h"
#include "ZephBPC/records/repositories/DatacentersRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/MemberLinks.h"
#include "ZephBPC/services/ProtocolLinkChanges.h"
#include "ZephBPC/services/ServiceWrites.h"

#include <algorithm>

namespace zephbpc {

using zephcore::ZephCountry;

namespace {

// Shared by add and update, so a value the entry lacks overwrites the stored one: an update
// without latitude sets 0.0. Code and rank are left out because only addCountry may set them.
void fillFields(Country& record, const CountryModel& entry) {
    record.name = entry.name;
    record.latitude = entry.latitude.value_or(0.0);
    record.longitude = entry.longitude.value_or(0.0);
    record.isSmartDialingSupported = entry.smart_dialing_supported.value_or(false);
    record.acknowledgement_server = entry.acknowledgement_server.value_or("");
}

// Country links carry the entry's code as sent and every "api_endpoint"; a link refreshed for
// an added protocol becomes active.
ProtocolLinkChanges<CountryProtocolDns> linkChanges(CountryProtocolDnsRepositoryProtocol& links,
                                                    ProtocolsServiceProtocol& protocols,
                                                    DnsServiceProtocol& dns,
                                                    const std::string& code) {
    // The rules keep their own copy of the code but refer to the repository, so they must not
    // outlive it.
    ProtocolLinkRules<CountryProtocolDns> rules;
    rules.setOwner = [code](CountryProtocolDns& link) { link.country = code; };
    rules.findLink = [&links, code](const std::string& protocol, std::int64_t dnsId) {
        return links.findCountryProtocolDns(code, protocol, dnsId);
    };
    rules.findLinks = [&links, code](const std::string& protocol) {
        return links.findCountryProtocolDnsList(code, protocol);
    };
    return {std::move(rules), protocols.protocolRepository(), dns.repository()};
}

} // namespace

CountryService::CountryService(
    std::shared_ptr<CountryRepositoryProtocol> countryRepository,
    std::shared_ptr<DatacentersServiceProtocol> dataCenterService,
    std::shared_ptr<CountryProtocolDnsService> countryProtocolDnsService,
    std::shared_ptr<ProtocolsServiceProtocol> protocolService,
    std::shared_ptr<DnsServiceProtocol> dnsService,
    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : countryRepository_(std::move(countryRepository)),
      dataCenterService_(std::move(dataCenterService)),
      countryProtocolDnsService_(std::move(countryProtocolDnsService)),
      protocolService_(std::move(protocolService)), dnsService_(std::move(dnsService)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

// The added flag is tested first, so an entry flagged both added and deleted takes the add path.
void CountryService::applyCountry(const CountryModel& entry, const DatabaseCompletion& outcome) {
    if (ChangeFlags::added(entry)) {
        addCountry(entry, outcome);
        return;
    }
    if (!ChangeFlags::changed(entry))
        return;
    // The lists are read only when a flagged nested entry may change them; otherwise the
    // record's own fields are all an update writes and a delete needs.
    const std::string code = entry.country.value_or("");
    auto stored = ChangeFlags::updated(entry) && ChangeFlags::membersFlagged(entry)
                      ? countryRepository_->getCountryRecord(code)
                      : countryRepository_->getCountryFields(code);
    // A change of an unknown code ends here without calling outcome, so it shows up neither as a
    // success nor as a failure.
    if (!stored)
        return;
    // Updated is tested before the delete, so an entry with both flags is rewritten and kept. The
    // delete reports success as well as failure; the update path reports failures only.
    if (ChangeFlags::updated(entry))
        updateCountry(stored, entry, outcome);
    else
        outcome(countryRepository_->deleteCountry(*stored) ? std::nullopt
                                                           : std::optional(DatabaseError::Country));
}

void CountryService::addCountry(const CountryModel& entry, const DatabaseCompletion& outcome) {
    const std::string code = entry.country.value_or("");
    // An added entry sent again stops here, before anything is built or written, and outcome is
    // not called.
    if (countryRepository_->storedCountryCode(code))
        return;
    auto record = std::make_shared<Country>();
    record->country = code;
    record->rank = entry.rank.value_or(0);
    fillFields(*record, entry);
    MemberLinks::dataCenters(dataCenterService_->repository())
        .appendAll(record->dataCenters, entry.data_centers);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .appendAll(record->custom_attributes, entry.custom_attributes);
    // makeLinks receives the protocol list along with the links; the update path passes the links
    // alone, which is why a stored country's protocol list stays.
    linkChanges(countryProtocolDnsService_->repository(), *protocolService_, *dnsService_, code)
        .makeLinks(record->protocols, record->countryProtocolDns, entry.protocols);
    save(record, outcome);
}

void CountryService::updateCountry(const std::shared_ptr<Country>& stored,
                                   const CountryModel& entry, const DatabaseCompletion& outcome) {
    const std::string code = entry.country.value_or("");
    // A failed nested write is reported and the update still goes on, so outcome can run several
    // times for one entry: two failed attribute writes and a failed save make three calls.
    const auto failed = [&] { outcome(DatabaseError::Country); };
    // The stored record's own fields are not edited; they change with the final save. Changed
    // attributes are committed earlier, in writes of their own, so a failing final save does not
    // take them back.
    auto copy = DatabaseHelper::detachedCopy(stored);
    fillFields(*copy, entry);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .applyAll(copy->custom_attributes, entry.custom_attributes, failed);
    MemberLinks::dataCenters(dataCenterService_->repository())
        .applyAll(copy->dataCenters, stored->dataCenters, entry.data_centers);
    linkChanges(countryProtocolDnsService_->repository(), *protocolService_, *dnsService_, code)
        .applyAll(copy->countryProtocolDns, entry.protocols, failed);
    save(copy, outcome);
}

void CountryService::save(const std::shared_ptr<Country>& record,
                          const DatabaseCompletion& outcome) {
    // Success is dropped here, so callers see a committed save only as silence. The callback
    // refers to outcome and must run while the caller's outcome still exists.
    countryRepository_->insertCountry(record, [&](std::optional<DatabaseError> error) {
        if (error)
            outcome(error);
    });
}

std::optional<DatabaseError>
CountryService::replaceCities(const std::shared_ptr<Country>& country,
                              const std::vector<std::shared_ptr<City>>& cities) {
    // The list is taken as given, with its order and any duplicates, and an empty one clears the
    // country's cities.
    auto copy = DatabaseHelper::detachedCopy(country);
    copy->cities = cities;
    return ServiceWrites::save(copy) ? std::nullopt : std::optional(DatabaseError::Country);
}

std::optional<DatabaseError> CountryService::linkCity(const std::shared_ptr<Country>& country,
                                                      const std::shared_ptr<City>& city) {
    const auto& cities = country->cities;
    // Cities are compared by id, since the same city may arrive as another object, and null list
    // entries are skipped. With ids 3 and 7 listed, city 7 returns nothing without a write, just
    // like a success, while city 9 is appended to give 3, 7, 9.
    if (std::any_of(cities.begin(), cities.end(),
                    [&](const auto& listed) { return listed && listed->cityId == city->cityId; }))
        return std::nullopt;
    auto copy = DatabaseHelper::detachedCopy(country);
    copy->cities.push_back(city);
    return ServiceWrites::save(copy) ? std::nullopt : std::optional(DatabaseError::Country);
}

void CountryService::forwardCountries(
    std::optional<std::vector<std::shared_ptr<ZephCountry>>> countries,
    const BaseExceptionPtr& error, const ModelsResponse<ZephCountry>& response) {
    // An error wins even when a list came with it, and an empty list is answered like a missing
    // one. Each path calls response exactly once.
    if (error)
        response(std::nullopt, ServiceResults::notFound(error));
    else if (countries && !countries->empty())
        response(std::move(countries), nullptr);
    else
        response(std::nullopt, ServiceResults::notFound());
}

void CountryService::forwardCountry(std::shared_ptr<ZephCountry> country,
                                    const BaseExceptionPtr& error,
                                    const ModelResponse<ZephCountry>& response) {
    // The checks run from pointer to code to text, so a null country or an absent code is never
    // dereferenced.
    if (error)
        response(nullptr, ServiceResults::notFound(error));
    else if (country && country->country && !country->country->empty())
        response(std::move(country), nullptr);
    else
        response(nullptr, ServiceResults::notFound());
}

} // namespace zephbpc
