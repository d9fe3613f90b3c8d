#pragma once

#include "ZephBPC/records/repositories/CityProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Gives the owner services the stored protocol-DNS links of a city.
class CityProtocolDnsServiceProtocol {
public:
    virtual ~CityProtocolDnsServiceProtocol() = default;

    virtual CityProtocolDnsRepositoryProtocol& repository() const = 0;
};

} // namespace zephbpc
