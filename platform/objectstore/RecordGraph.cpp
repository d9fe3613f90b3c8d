/*
 * Breaks up a graph of records by emptying their links and lists, so that shared pointers forming
 * a cycle no longer keep each other alive. unlinkGraph finds the reachable records and hands them
 * to unlinkRecords, which does the emptying.
 */
#include "platform/objectstore/RecordGraph.h"

#include "platform/objectstore/RecordClass.h"

#include <unordered_set>
#include <vector>

namespace platform::objectstore {

void unlinkGraph(const RecordPtr& root) {
    if (!root)
        return;
    // Every record is collected before any is unlinked: an emptied list may hold the last
    // reference to records still to be visited.
    std::vector<RecordPtr> records{root};
    // Marks a record when it is queued, not when it is visited, so shared records are queued once
    // and cycles end the walk.
    std::unordered_set<const Record*> seen{root.get()};
    // Goes by index because the body appends to the vector, which may reallocate and would
    // invalidate iterators.
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Record& record = *records[i];
        for (const auto& field : record.recordClass().fields()) {
            if (!isRelation(field.kind()))
                continue;
            auto value = field.get(record);
            if (auto* link = std::get_if<RecordPtr>(&value)) {
                if (*link && seen.insert(link->get()).second)
                    records.push_back(*link);
            } else if (auto* list = std::get_if<RecordList>(&value)) {
                for (auto& member : *list)
                    if (member && seen.insert(member.get()).second)
                        records.push_back(member);
            }
        }
    }
    unlinkRecords(records);
}

void unlinkRecords(const RecordList& records) {
    for (const auto& record : records) {
        if (!record)
            continue;
        for (const auto& field : record->recordClass().fields()) {
            if (field.kind() == FieldKind::Link) {
                // The view shows whether there is anything to empty without making a shared
                // pointer or copying the list.
                if (std::get<const Record*>(field.view(*record)))
                    field.set(*record, RecordPtr());
            } else if (field.kind() == FieldKind::List) {
                if (std::get<ListView>(field.view(*record)).size())
                    field.set(*record, RecordList());
            }
        }
    }
}

} // namespace platform::objectstore
