/*
 * Applies a list of DNS entries and judges it as a whole. Each attempted write or delete puts a
 * record in allUpdateobjects_, each committed one raises a local count, and applyDnsList compares
 * the two at the end.
 */
#include "ZephBPC/services/DnsService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/Dns.h"
#include "ZephBPC/services/ChangeFlags.h"

namespace zephbpc {

DnsService::DnsService(std::shared_ptr<DnsRepositoryProtocol> repository)
    : repository_(std::move(repository)) {}

std::vector<std::shared_ptr<Dns>>
DnsService::applyDnsList(const std::optional<ModelList<DnsModel>>& entries, int& failureCounter) {
    int processedCount = 0;
    for (const auto& entry : ChangeFlags::entries(entries)) {
        if (ChangeFlags::added(*entry))
            addDns(std::make_shared<Dns>(), *entry, [&](std::optional<DatabaseError> error) {
                if (!error)
                    ++processedCount;
            });
        else if (ChangeFlags::changed(*entry))
            changeDns(*entry, processedCount);
    }
    // Three attempts with one failure give 2 < 3 and add 1; three failures also add just 1. The
    // count restarts at 0 on each call while the list keeps growing, so a second call on the same
    // object would compare against the first call's records too.
    if (processedCount < static_cast<int>(allUpdateobjects_.size()))
        ++failureCounter;
    return allUpdateobjects_;
}

void DnsService::addDns(const std::shared_ptr<Dns>& record, const DnsModel& entry,
                        const DatabaseCompletion& completion) {
    record->dnsid = entry.dnsId.value_or(0);
    record->hostname = entry.hostname;
    record->type = entry.type;
    // Listing the record before the insert makes a failed write show up as a shortfall in the
    // comparison.
    allUpdateobjects_.push_back(record);
    repository_->insertDns({record}, completion);
}

void DnsService::changeDns(const DnsModel& entry, int& processedCount) {
    auto stored = repository_->findDns(entry.dnsId.value_or(0));
    if (!stored)
        return;
    auto copy = DatabaseHelper::detachedCopy(stored);
    copy->hostname = entry.hostname;
    copy->type = entry.type;
    // Deleted wins over updated. The copy is listed in both cases, so a deleted entry also appears
    // in the returned list, with the entry's host name and type.
    if (ChangeFlags::deleted(entry)) {
        if (repository_->deleteDns(*stored))
            ++processedCount;
    } else {
        repository_->insertDns({copy}, [&](std::optional<DatabaseError> error) {
            if (!error)
                ++processedCount;
        });
    }
    allUpdateobjects_.push_back(copy);
}

} // namespace zephbpc
