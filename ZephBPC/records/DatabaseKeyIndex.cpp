/*
 * Maps the upper-cased form of each stored key to the key itself, class by class. `build` fills a
 * class from its rows, `keys` only looks it up, and `written` carries a committed write into the
 * classes already held. A class that can no longer be followed is dropped, so `keys` answers
 * nullptr until it is built again.
 */
#include "ZephBPC/records/DatabaseKeyIndex.h"

#include "ZephBPC/records/RecordReach.h"

#include "platform/objectstore/RecordClass.h"
#include "platform/objectstore/TextCase.h"

namespace zephbpc {

namespace os = platform::objectstore;

const DatabaseKeyIndex::Keys* DatabaseKeyIndex::keys(const os::RecordClass& recordClass) const {
    const auto found = classes_.find(&recordClass);
    return found == classes_.end() ? nullptr : &found->second;
}

const DatabaseKeyIndex::Keys&
DatabaseKeyIndex::build(const os::RecordClass& recordClass,
                        const std::vector<std::vector<os::Value>>& rows) {
    Keys& keys = classes_[&recordClass];
    keys.clear();
    // try_emplace leaves an existing entry alone, so the first row wins: "Abc" then "ABC" gives
    // ABC -> "Abc".
    for (const auto& row : rows)
        if (const auto* key = row.empty() ? nullptr : std::get_if<std::string>(&row.front()))
            keys.try_emplace(os::uppercasedText(*key), *key);
    return keys;
}

void DatabaseKeyIndex::written(const os::RecordList& added,
                               const std::vector<const os::RecordClass*>& removed, bool emptied) {
    if (emptied) {
        clear();
        return;
    }
    // Removing the indexed key may bring forward another of the same form, which the map does not
    // hold.
    for (const os::RecordClass* recordClass : removed)
        classes_.erase(recordClass);
    for (auto it = classes_.begin(); it != classes_.end();)
        it = takeIn(*it->first, it->second, added) ? std::next(it) : classes_.erase(it);
}

bool DatabaseKeyIndex::takeIn(const os::RecordClass& recordClass, Keys& keys,
                              const os::RecordList& added) {
    const os::Field* keyField = recordClass.primaryKey();
    for (const os::Record* record : RecordReach::recordsOf(recordClass, added)) {
        // A stored key keeps its entry; a key whose form is new is the only one of it. A second
        // key of a known form may come before the indexed one: they are read again.
        const os::Value value = keyField ? keyField->get(*record) : os::Value();
        const auto* key = std::get_if<std::string>(&value);
        // Without a text key the record cannot be indexed, so the class is dropped.
        if (!key)
            return false;
        const auto [entry, inserted] = keys.try_emplace(os::uppercasedText(*key), *key);
        if (!inserted && entry->second != *key)
            return false;
    }
    return true;
}

} // namespace zephbpc
