/*
 * Applies one package entry by creating, rewriting or deleting the package stored under its id.
 * The scalar fields, the custom attributes and the shared member lists are filled by separate
 * helpers on a fresh record or a detached copy, which is then saved as a whole. Failures do not
 * stop the work; they are added to the caller's failureCounter. The forwardResult overloads stand
 * apart and only pass results on.
 */
#include "ZephBPC/services/PackageService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Packages.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/OfferingLinks.h"
#include "ZephBPC/services/ServiceWrites.h"

namespace zephbpc {

namespace {

// Used for new and changed packages alike, so a changed entry has to carry all its values: an
// omitted session_limit becomes empty and an omitted bandwidth becomes 0, instead of keeping what
// was stored.
void fillFields(Packages& record, const PackagesModel& entry) {
    record.name = entry.name;
    record.multi_login = entry.multi_login.value_or("");
    record.session_limit = entry.session_limit.value_or("");
    record.accounts = entry.accounts.value_or("");
    record.concurrent_users = entry.concurrent_users.value_or("");
    record.bandwidth = entry.bandwidth.value_or(0);
}

} // namespace

PackageService::PackageService(
    std::shared_ptr<PackagesRepositoryProtocol> packageRepository,
    std::shared_ptr<CountryRepositoryProtocol> countryRepository,
    std::shared_ptr<CityRepositoryProtocol> cityRepository,
    std::shared_ptr<ChannelRepositoryProtocol> channelRepository,
    std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
    std::shared_ptr<PurposeRepositoryProtocol> purposeRepository,
    std::shared_ptr<MasterCustomAttributeService> customAttributeObjService)
    : packageRepository_(std::move(packageRepository)),
      countryRepository_(std::move(countryRepository)), cityRepository_(std::move(cityRepository)),
      channelRepository_(std::move(channelRepository)),
      protocolRepository_(std::move(protocolRepository)),
      purposeRepository_(std::move(purposeRepository)),
      customAttributeObjService_(std::move(customAttributeObjService)) {}

void PackageService::applyPackage(const PackagesModel& entry, int& processedCount,
                                  int& failureCounter) {
    const bool added = ChangeFlags::added(entry);
    if (!added && !ChangeFlags::changed(entry))
        return;
    auto stored = packageRepository_->findPackage(entry.packageId.value_or(""));
    // Past this check a changed entry is sure to have a stored record, which changePackage
    // dereferences without testing it.
    if (added == (stored != nullptr))
        return; // added for a stored package, or changed for none
    if (added)
        addPackage(entry, failureCounter);
    else
        changePackage(stored, entry, failureCounter);
    // Counts entries acted on, not successful writes: a package whose save fails raises both
    // processedCount and failureCounter.
    ++processedCount;
}

void PackageService::addPackage(const PackagesModel& entry, int& failureCounter) {
    auto record = std::make_shared<Packages>();
    record->packageId = entry.packageId.value_or("");
    fillFields(*record, entry);
    // The flags of the nested entries play no part for a new package; each member found in its
    // repository is linked.
    offerings().appendAll(*record, entry);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .appendAll(record->custom_attributes, entry.custom_attributes);
    if (!ServiceWrites::save(record))
        ++failureCounter;
}

void PackageService::changePackage(const std::shared_ptr<Packages>& stored,
                                   const PackagesModel& entry, int& failureCounter) {
    auto copy = DatabaseHelper::detachedCopy(stored);
    fillFields(*copy, entry);
    CustomAttributeChanges(customAttributeObjService_->repository())
        .applyAll(copy->custom_attributes, entry.custom_attributes, [&] { ++failureCounter; });
    // The stored record supplies the lists as they were before the change, so edits already made
    // to the copy do not affect which members count as listed.
    offerings().applyAll(*copy, *stored, entry);
    // The deleted flag wins even when updated is set too. The delete is given the stored record,
    // and the prepared copy is then dropped.
    const bool written = ChangeFlags::deleted(entry) ? packageRepository_->deletePackage(*stored)
                                                     : ServiceWrites::save(copy);
    if (!written)
        ++failureCounter;
}

// The returned object holds plain references to the repositories, which this service's shared
// pointers keep alive; use it within the call and do not store it beyond the service.
OfferingLinks PackageService::offerings() const {
    return {*protocolRepository_, *channelRepository_, *countryRepository_, *cityRepository_,
            *purposeRepository_};
}

// Takes the list by value so that it can be moved on instead of copied; no repository or counter
// is touched. The overload below does the same for a single object.
void PackageService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephPackages>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephPackages>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

void PackageService::forwardResult(std::shared_ptr<zephcore::ZephPackages> result,
                                   const BaseExceptionPtr& error,
                                   const ModelResponse<zephcore::ZephPackages>& response) {
    ServiceResults::forward(std::move(result), error, response);
}

} // namespace zephbpc
