#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/InventoryUpdateRepositoryProtocol.h"

namespace zephbpc {

// A repository without operations of its own (the backup of BaseRepository aside).
class InventoryUpdateRepository : public BaseRepository,
                                  public InventoryUpdateRepositoryProtocol {};

} // namespace zephbpc
