#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/SmartConnectProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// A repository without operations of its own (the backup of BaseRepository aside).
class SmartConnectProtocolDnsRepository : public BaseRepository,
                                          public SmartConnectProtocolDnsRepositoryProtocol {};

} // namespace zephbpc
