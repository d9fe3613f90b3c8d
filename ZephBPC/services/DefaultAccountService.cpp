/*
 * Applies default account entries, looking each account up by user name and then writing or
 * deleting it. Added entries for a stored account and updates share updatedCopy; only an unknown
 * name creates an account with a new id. The caller's counter rises for committed work only, and
 * allUpdateobjects_ collects the accounts handed to a write.
 */
#include "ZephBPC/services/DefaultAccountService.h"

#include "ZephBPC/records/DatabaseHelper.h"
#include "ZephBPC/records/models/DefaultAccount.h"
#include "ZephBPC/services/ChangeFlags.h"

#include "platform/crypto/Crypto.h"

namespace zephbpc {

DefaultAccountService::DefaultAccountService(
    std::shared_ptr<DefaultAccountRepositoryProtocol> repository)
    : repository_(std::move(repository)) {}

void DefaultAccountService::applyDefaultAccount(const DefaultAccountModel& entry,
                                                int& processedCount) {
    auto stored = repository_->findDefaultAccount(entry.vpn_username.value_or(""));
    if (ChangeFlags::added(entry)) {
        addDefaultAccount(stored, entry, processedCount);
    } else if (ChangeFlags::changed(entry) && stored) {
        // Deleted is tested before the update, so an entry with both flags removes the account. A
        // deleted account does not join allUpdateobjects_.
        if (ChangeFlags::deleted(entry)) {
            if (repository_->deleteDefaultAccount(*stored))
                ++processedCount;
        } else {
            write(updatedCopy(stored, entry), processedCount);
        }
    }
}

void DefaultAccountService::addDefaultAccount(const std::shared_ptr<DefaultAccount>& stored,
                                              const DefaultAccountModel& entry,
                                              int& processedCount) {
    if (stored) {
        write(updatedCopy(stored, entry), processedCount);
        return;
    }
    auto record = std::make_shared<DefaultAccount>();
    record->id = platform::crypto::randomUuid();
    record->vpn_username = entry.vpn_username.value_or("");
    record->vpn_password = entry.vpn_password.value_or("");
    // The record is listed before the write, so the list also holds accounts whose write failed.
    allUpdateobjects_.push_back(record);
    write(record, processedCount);
}

std::shared_ptr<DefaultAccount>
DefaultAccountService::updatedCopy(const std::shared_ptr<DefaultAccount>& stored,
                                   const DefaultAccountModel& entry) {
    // Without a stored account the new one gets no id here; addDefaultAccount assigns its UUID
    // itself and does not come this way.
    auto copy = stored ? DatabaseHelper::detachedCopy(stored) : std::make_shared<DefaultAccount>();
    copy->vpn_username = entry.vpn_username.value_or("");
    copy->vpn_password = entry.vpn_password.value_or("");
    copy->active = true;
    allUpdateobjects_.push_back(copy);
    return copy;
}

void DefaultAccountService::write(const std::shared_ptr<DefaultAccount>& record,
                                  int& processedCount) {
    repository_->insertDefaultAccount(record, [&](std::optional<DatabaseError> error) {
        if (!error)
            ++processedCount;
    });
}

} // namespace zephbpc
