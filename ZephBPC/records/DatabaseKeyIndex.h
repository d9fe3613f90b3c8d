#pragma once

#include "platform/objectstore/Value.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace zephbpc {

// The stored text keys of record classes by their upper-cased form (the Unicode case mapping of
// equalsIgnoringCase), for key lookups ignoring letter case without a scan of the class. Each
// form holds the first stored key (in the database's order) that has it. Kept by Database for
// one batch: read once, then brought up to date by each committed write of the batch.
class DatabaseKeyIndex {
public:
    using Keys = std::unordered_map<std::string, std::string>;

    // The keys of the class when they were read, or nullptr.
    const Keys* keys(const platform::objectstore::RecordClass& recordClass) const;
    // Indexes the stored keys, given in the database's order (one value per row).
    const Keys& build(const platform::objectstore::RecordClass& recordClass,
                      const std::vector<std::vector<platform::objectstore::Value>>& rows);

    // After a committed write: the records it added (with all they reach), the classes of the
    // records it removed, and whether it emptied classes. A class whose keys the write may have
    // changed in a way the index cannot follow is dropped (read again on next use).
    void written(const platform::objectstore::RecordList& added,
                 const std::vector<const platform::objectstore::RecordClass*>& removed,
                 bool emptied);
    void clear() { classes_.clear(); }

private:
    // Takes in the keys of the records of the class that `added` stored; false when one of them
    // may have changed which key comes first for its form.
    bool takeIn(const platform::objectstore::RecordClass& recordClass, Keys& keys,
                const platform::objectstore::RecordList& added);

    std::unordered_map<const platform::objectstore::RecordClass*, Keys> classes_;
};

} // namespace zephbpc
