#include "ZephBPC/records/DefaultAccountKeychain.h"

#include "ZephBPC/records/models/DefaultAccount.h"

#include "platform/keychain/KeychainWrapper.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace zephbpc {

namespace os = platform::objectstore;

namespace {

platform::KeychainWrapper keychain() {
    return platform::KeychainWrapper("ZephBPC.DefaultAccount");
}

std::string itemKey(const DefaultAccount& account) {
    return account.id.value_or(std::string());
}

bool reaches(const os::RecordClass& from, const os::RecordClass& target,
             std::unordered_set<const os::RecordClass*>& seen) {
    if (&from == &target)
        return true;
    if (!seen.insert(&from).second)
        return false;
    for (const os::Field& field : from.fields())
        if (os::isRelation(field.kind()) && reaches(field.target(), target, seen))
            return true;
    return false;
}

} // namespace

std::optional<std::string> DefaultAccountKeychain::password(const DefaultAccount& account) {
    return keychain().string(itemKey(account));
}

bool DefaultAccountKeychain::keep(const DefaultAccount& account) {
    if (!account.vpn_password) {
        keychain().removeObject(itemKey(account));
        return true;
    }
    return keychain().set(*account.vpn_password, itemKey(account));
}

void DefaultAccountKeychain::forget(const DefaultAccount& account) {
    keychain().removeObject(itemKey(account));
}

bool DefaultAccountKeychain::reachable(const os::RecordClass& recordClass) {
    static std::mutex mutex;
    static std::unordered_map<const os::RecordClass*, bool> known;
    std::lock_guard lock(mutex);
    auto [it, inserted] = known.try_emplace(&recordClass, false);
    if (inserted) {
        std::unordered_set<const os::RecordClass*> seen;
        it->second = reaches(recordClass, DefaultAccount::descriptor(), seen);
    }
    return it->second;
}

std::vector<DefaultAccount*>
DefaultAccountKeychain::accountsReachedFrom(const os::RecordList& records) {
    std::vector<DefaultAccount*> accounts;
    std::unordered_set<const os::Record*> seen;
    std::vector<os::Record*> pending;
    for (const os::RecordPtr& record : records)
        if (record && reachable(record->recordClass()))
            pending.push_back(record.get());
    while (!pending.empty()) {
        os::Record* record = pending.back();
        pending.pop_back();
        if (!seen.insert(record).second)
            continue;
        if (auto* account = dynamic_cast<DefaultAccount*>(record))
            accounts.push_back(account);
        for (const os::Field& field : record->recordClass().fields()) {
            if (!os::isRelation(field.kind()) || !reachable(field.target()))
                continue;
            const os::Value value = field.get(*record);
            if (const auto* link = std::get_if<os::RecordPtr>(&value); link && *link)
                pending.push_back(link->get());
            if (const auto* list = std::get_if<os::RecordList>(&value))
                for (const os::RecordPtr& element : *list)
                    if (element)
                        pending.push_back(element.get());
        }
    }
    return accounts;
}

} // namespace zephbpc
