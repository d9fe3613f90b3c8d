/*
 * Answers reach questions on two levels: between classes, by searching their link and list fields,
 * and between records, by walking the actual graph. The record walk asks the class answer first,
 * so branches that cannot lead to the wanted class are not read.
 */
#include "ZephBPC/records/RecordReach.h"

#include "platform/objectstore/RecordClass.h"

#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace zephbpc {

namespace os = platform::objectstore;

namespace {

bool searchReach(const os::RecordClass& from, const os::RecordClass& to,
                 std::unordered_set<const os::RecordClass*>& seen) {
    if (&from == &to)
        return true;
    // A class seen before is either still being searched or has already failed, so stopping here
    // loses nothing and ends cycles such as A to B to A.
    if (!seen.insert(&from).second)
        return false;
    for (const os::Field& field : from.fields())
        if (os::isRelation(field.kind()) && searchReach(field.target(), to, seen))
            return true;
    return false;
}

} // namespace

bool RecordReach::reaches(const os::RecordClass& from, const os::RecordClass& to) {
    static std::mutex mutex;
    static std::map<std::pair<const os::RecordClass*, const os::RecordClass*>, bool> known;
    std::lock_guard lock(mutex);
    // The false is a placeholder, replaced below while the lock is still held, so each pair of
    // classes is searched once.
    auto [it, inserted] = known.try_emplace({&from, &to}, false);
    if (inserted) {
        std::unordered_set<const os::RecordClass*> seen;
        it->second = searchReach(from, to, seen);
    }
    return it->second;
}

std::vector<os::Record*> RecordReach::recordsOf(const os::RecordClass& to,
                                                const os::RecordList& records) {
    std::vector<os::Record*> found;
    std::unordered_set<const os::Record*> seen;
    std::vector<os::Record*> pending;
    for (const os::RecordPtr& record : records)
        if (record && reaches(record->recordClass(), to))
            pending.push_back(record.get());
    // An explicit stack keeps long chains of links from deepening the call stack.
    while (!pending.empty()) {
        os::Record* record = pending.back();
        pending.pop_back();
        if (!seen.insert(record).second)
            continue;
        // A match is still expanded below, because it may link to further records of its own
        // class.
        if (&record->recordClass() == &to)
            found.push_back(record);
        for (const os::Field& field : record->recordClass().fields()) {
            if (!os::isRelation(field.kind()) || !reaches(field.target(), to))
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
    return found;
}

} // namespace zephbpc
