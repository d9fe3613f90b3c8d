#pragma once

#include "ZephBPC/records/InventoryUpdateTypes.h"

#include <mutex>
#include <vector>

namespace zephbpc {

// The kinds of inventory entity written since the last change report, in the order of the
// committed writes, duplicates kept. Repositories append after each committed write or delete;
// the update service takes them for its report. Safe from any thread.
class PendingUpdateTypes {
public:
    void append(InventoryUpdateTypes type);
    std::vector<InventoryUpdateTypes> snapshot() const;
    // The kinds recorded so far; the list is empty afterwards (one step, so no append is lost).
    std::vector<InventoryUpdateTypes> takeAll();
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<InventoryUpdateTypes> types_;
};

// The library-wide list.
PendingUpdateTypes& pendingUpdateTypes();

} // namespace zephbpc
