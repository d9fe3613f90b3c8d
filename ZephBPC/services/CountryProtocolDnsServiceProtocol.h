#pragma once

#include "ZephBPC/records/repositories/CountryProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Gives the owner services the stored protocol-DNS links of a country.
class CountryProtocolDnsServiceProtocol {
public:
    virtual ~CountryProtocolDnsServiceProtocol() = default;

    virtual CountryProtocolDnsRepositoryProtocol& repository() const = 0;
};

} // namespace zephbpc
