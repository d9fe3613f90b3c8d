/*
 * Turns one protocol entry into writes on the stored protocols. The entry's flags pick the path:
 * an added entry becomes a new record that goes straight to the repository's insert, while a
 * changed one is looked up by name and then either deleted or written back. Write-backs work on a
 * detached copy, so the stored record is not edited in place. Both counters belong to the caller
 * and are only raised here.
 */
#include "ZephBPC/services/ProtocolsService.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Protocols.h"
#include "ZephBPC/services/ChangeFlags.h"
#include "ZephBPC/services/CustomAttributeChanges.h"
#include "ZephBPC/services/MemberLinks.h"
#include "ZephBPC/services/ServiceWrites.h"
#include "ZephBPC/services/ValueRules.h"

namespace zephbpc {

namespace {

// An absent first name matches nothing, not even an empty second one. Letter case is ignored:
// "tcp" and "TCP" are the same name.
bool sameName(const std::optional<std::string>& a, const std::string& b) {
    return a && BPCHelperMethods::uppercased(*a) == BPCHelperMethods::uppercased(b);
}

// The entry's range and multiport flag; its port when it has one.
void fillFields(Protocols& record, const ProtocolsModel& entry) {
    // Range and multiport flag are overwritten even when the entry lacks them, so an update
    // without them clears the range and sets the flag to false. Only the port survives being
    // absent.
    record.multiport_range = entry.multiport_range;
    record.multiport_supported = entry.multiport_supported.value_or(false);
    if (entry.port_number)
        record.port_number = ValueRules::port(*entry.port_number);
}

} // namespace

ProtocolsService::ProtocolsService(
    std::shared_ptr<ProtocolsRepositoryProtocol> protocolRepository,
    std::shared_ptr<MasterCustomAttributeService> customAttributeService)
    : protocolRepository_(std::move(protocolRepository)),
      customAttributeService_(std::move(customAttributeService)) {}

void ProtocolsService::applyProtocol(const ProtocolsModel& entry, int& processedCount,
                                     int& failureCounter) {
    // "Added" wins over the other flags. An entry that is neither added nor changed touches no
    // record and no counter.
    if (ChangeFlags::added(entry))
        addProtocol(entry, processedCount);
    else if (ChangeFlags::changed(entry))
        changeProtocol(entry, processedCount, failureCounter);
}

void ProtocolsService::addProtocol(const ProtocolsModel& entry, int& processedCount) {
    auto record = std::make_shared<Protocols>();
    record->protocol = entry.protocolName;
    fillFields(*record, entry);
    bool switchesToItself = false;
    for (const auto& switchEntry : ChangeFlags::entries(entry.protocol_switch)) {
        const std::string name = switchEntry->protocolName.value_or("");
        // This test has to come before the lookup: the new record is not stored yet, so
        // findProtocol would return an older record of that name, or none and lead to a second
        // record with the same name.
        if (sameName(record->protocol, name)) {
            record->protocolSwitch.push_back(record);
            switchesToItself = true;
        } else if (auto stored = protocolRepository_->findProtocol(name)) {
            // A stored protocol is only referenced: its fields and lists stay as they are.
            record->protocolSwitch.push_back(stored);
        } else {
            auto fresh = std::make_shared<Protocols>();
            fresh->protocol = switchEntry->protocolName;
            if (switchEntry->port_number)
                fresh->port_number = ValueRules::port(*switchEntry->port_number);
            record->protocolSwitch.push_back(fresh);
        }
    }
    CustomAttributeChanges(customAttributeService_->repository())
        .appendAll(record->custom_attributes, entry.custom_attributes);
    // The completion writes to the caller's counter by reference, and the switch list may be
    // cleared right after the call, so this relies on the insert being finished when it returns. A
    // failed insert raises neither counter.
    protocolRepository_->insertProtocols({record}, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
    if (switchesToItself)
        record->protocolSwitch.clear(); // no cycle of shared pointers outlives the insert
}

void ProtocolsService::changeProtocol(const ProtocolsModel& entry, int& processedCount,
                                      int& failureCounter) {
    const std::string name = entry.protocolName.value_or("");
    auto stored = protocolRepository_->findProtocol(name);
    if (!stored)
        return;
    if (!ChangeFlags::updated(entry)) {
        // A failed delete raises both counters by one; an unknown name, handled above, raises
        // none.
        if (!protocolRepository_->deleteProtocol(*stored))
            ++failureCounter;
        ++processedCount;
        return;
    }
    // The name is the record's key: it stays as stored, also when the entry writes it in
    // another letter case.
    auto copy = DatabaseHelper::detachedCopy(stored);
    fillFields(*copy, entry);
    MemberLinks::protocols(*protocolRepository_)
        .applyAll(copy->protocolSwitch, stored->protocolSwitch, entry.protocol_switch);
    // A failed attribute write does not stop the save below. Two failed attribute writes and a
    // failed save give three failures, but one processed entry.
    CustomAttributeChanges(customAttributeService_->repository())
        .applyAll(copy->custom_attributes, entry.custom_attributes, [&] { ++failureCounter; });
    // An update without "deleted" does not set the record active again: an inactive protocol stays
    // inactive.
    if (ChangeFlags::deleted(entry))
        copy->active = false;
    if (!ServiceWrites::save(copy))
        ++failureCounter;
    ++processedCount;
}

void ProtocolsService::forwardResult(
    std::optional<std::vector<std::shared_ptr<zephcore::ZephProtocol>>> result,
    const BaseExceptionPtr& error, const ModelsResponse<zephcore::ZephProtocol>& completion) {
    ServiceResults::forward(std::move(result), error, completion);
}

void ProtocolsService::forwardResult(std::shared_ptr<zephcore::ZephProtocol> result,
                                     const BaseExceptionPtr& error,
                                     const ModelResponse<zephcore::ZephProtocol>& completion) {
    ServiceResults::forward(std::move(result), error, completion);
}

} // namespace zephbpc
