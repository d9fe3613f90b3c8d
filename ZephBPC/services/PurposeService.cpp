/*
 * Applies one purpose entry to the stored purposes, together with its countries, custom attributes
 * and protocol-DNS links. The helpers for these three are set up first and shared by the add and
 * update paths, which both end in the same save. An update works on a detached copy of the stored
 * record. The processed count rises only after a successful insert, write-back or delete, and the
 * failure count only for attribute and link writes.
 */
#include "ZephBPC/services/PurposeService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Country.h"
#include "ZephBPC/records/models/PurposeProtocolDns.h"
#include "ZephBPC/records/models/Purposes.h"
#include "ZephBPC/records/repositories/CountryRepositoryProtocol.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/MemberLinks.h"
#include "ZephBPC/services/ProtocolLinkChanges.h"

namespace zephbpc {

namespace {

// Purpose links carry the purpose's id and no "api_endpoint", except when a link is refreshed
// for an updated or deleted DNS entry; a stored link refreshed for an added entry keeps its
// state.
ProtocolLinkChanges<PurposeProtocolDns> linkChanges(PurposeProtocolDnsRepositoryProtocol& links,
                                                    ProtocolsServiceProtocol& protocols,
                                                    DnsServiceProtocol& dns,
                                                    std::int64_t purposeId) {
    // The rules and the returned object keep references to the repositories, so the object must
    // not outlive them; the purpose id is captured by value.
    ProtocolLinkRules<PurposeProtocolDns> rules;
    rules.setOwner = [purposeId](PurposeProtocolDns& link) { link.purposeId = purposeId; };
    rules.findLink = [&links, purposeId](const std::string& protocol, std::int64_t dnsId) {
        return links.getPurposeProtocolDns(purposeId, protocol, dnsId);
    };
    rules.findLinks = [&links, purposeId](const std::string& protocol) {
        return links.getPurposeProtocolDnsList(purposeId, protocol);
    };
    rules.apiEndpointOnNewLinks = false;
    rules.apiEndpointOnAddedRefresh = false;
    // Example: a link made inactive earlier stays inactive when its protocol is marked added
    // again. It becomes active through an updated protocol whose DNS entry is marked updated, but
    // not added.
    rules.addedProtocolActivates = false;
    return {std::move(rules), protocols.protocolRepository(), dns.repository()};
}

} // namespace

PurposeService::PurposeService(
    std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
    std::shared_ptr<ProtocolsServiceProtocol> protocolService,
    std::shared_ptr<DnsServiceProtocol> dnsService,
    std::shared_ptr<PurposeProtocolDnsServiceProtocol> purposelProtocolDnsService,
    std::shared_ptr<CountryServiceProtocol> countryService,
    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : purposeRepository_(std::move(purposeRepository)),
      protocolService_(std::move(protocolService)), dnsService_(std::move(dnsService)),
      countryService_(std::move(countryService)),
      purposelProtocolDnsService_(std::move(purposelProtocolDnsService)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void PurposeService::applyPurpose(const PurposesModel& entry, int& processedCount,
                                  int& failureCounter) {
    const std::int64_t purposeId = entry.purposeId.value_or(0);
    const CustomAttributeChanges attributes(customAttributeObjService_->repository());
    // A country marked added joins the list even when the purpose lists it already.
    auto countries = MemberLinks::countries(countryService_->countryRepository());
    countries.addsListedAgain = true;
    const auto links = linkChanges(purposelProtocolDnsService_->repository(), *protocolService_,
                                   *dnsService_, purposeId);
    if (ChangeFlags::added(entry)) {
        // "Added" is tested first, so an entry marked both added and updated changes nothing when
        // the purpose is already stored, and raises no counter.
        if (purposeRepository_->findPurpose(purposeId))
            return;
        auto record = std::make_shared<Purposes>();
        record->purposeId = purposeId;
        record->name = entry.name;
        countries.appendAll(record->countries, entry.countries);
        attributes.appendAll(record->custom_attributes, entry.custom_attributes);
        // A protocol with three DNS entries, two of them stored, gives two links and joins the
        // protocol list once. It joins the list even when none of its DNS entries is stored.
        links.makeLinks(record->protocols, record->purposeProtocolDns, entry.protocols);
        save(record, processedCount);
        return;
    }
    if (!ChangeFlags::changed(entry))
        return;
    auto stored = purposeRepository_->findPurpose(purposeId);
    if (!stored)
        return;
    if (!ChangeFlags::updated(entry)) {
        // A failed delete raises neither counter.
        if (purposeRepository_->deletePurpose(*stored))
            ++processedCount;
        return;
    }
    const auto failed = [&] { ++failureCounter; };
    auto copy = DatabaseHelper::detachedCopy(stored);
    // The name is taken as it comes: an entry without one clears the stored name.
    copy->name = entry.name;
    attributes.applyAll(copy->custom_attributes, entry.custom_attributes, failed);
    countries.applyAll(copy->countries, stored->countries, entry.countries);
    // Refreshed links are already stored when this returns, while new ones only sit in the copy's
    // list until the save. If that save fails, the refreshed links keep their changes and the new
    // ones are not stored with the purpose.
    links.applyAll(copy->purposeProtocolDns, entry.protocols, failed);
    save(copy, processedCount);
}

void PurposeService::save(const std::shared_ptr<Purposes>& record, int& processedCount) {
    // New records and changed copies both come through here, so an update relies on the insert
    // replacing the record with the same id. A failure is not counted anywhere, and the completion
    // must run while the caller's counter still exists.
    purposeRepository_->insertPurposes({record}, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

} // namespace zephbpc
