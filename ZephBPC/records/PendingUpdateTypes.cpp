/*
 * Keeps a plain vector behind one mutex that each operation holds throughout, so an append falls
 * either before a take or after it.
 */
#include "ZephBPC/records/PendingUpdateTypes.h"

#include <utility>

namespace zephbpc {

void PendingUpdateTypes::append(InventoryUpdateTypes type) {
    std::lock_guard lock(mutex_);
    types_.push_back(type);
}

std::vector<InventoryUpdateTypes> PendingUpdateTypes::snapshot() const {
    std::lock_guard lock(mutex_);
    return types_;
}

std::vector<InventoryUpdateTypes> PendingUpdateTypes::takeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(types_, {});
}

void PendingUpdateTypes::clear() {
    std::lock_guard lock(mutex_);
    types_.clear();
}

PendingUpdateTypes& pendingUpdateTypes() {
    // Built on the first call; the language makes that initialisation safe between threads.
    static PendingUpdateTypes list;
    return list;
}

} // namespace zephbpc
