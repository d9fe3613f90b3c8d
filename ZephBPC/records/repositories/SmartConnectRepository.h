#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/SmartConnectRepositoryProtocol.h"

namespace zephbpc {

// A repository without operations of its own (the backup of BaseRepository aside).
class SmartConnectRepository : public BaseRepository, public SmartConnectRepositoryProtocol {};

} // namespace zephbpc
