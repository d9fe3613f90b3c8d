#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/InventoryRepositoryProtocol.h"

namespace zephbpc {

// A repository without operations of its own (the backup of BaseRepository aside).
class InventoryRepository : public BaseRepository, public InventoryRepositoryProtocol {};

} // namespace zephbpc
