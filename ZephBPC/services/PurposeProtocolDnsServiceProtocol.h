#pragma once

#include "ZephBPC/records/repositories/PurposeProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Gives the owner services the stored protocol-DNS links of a purpose.
class PurposeProtocolDnsServiceProtocol {
public:
    virtual ~PurposeProtocolDnsServiceProtocol() = default;

    virtual PurposeProtocolDnsRepositoryProtocol& repository() const = 0;
};

} // namespace zephbpc
