#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct CountryProtocolDns;

// The stored links of a country to a protocol (and a DNS entry), inactive ones included.
class CountryProtocolDnsRepositoryProtocol {
public:
    virtual ~CountryProtocolDnsRepositoryProtocol() = default;
    virtual std::shared_ptr<CountryProtocolDns> findCountryProtocolDns(const std::string& country,
                                                                       const std::string& protocol,
                                                                       std::int64_t dnsId) = 0;
    virtual std::vector<std::shared_ptr<CountryProtocolDns>>
    findCountryProtocolDnsList(const std::string& country, const std::string& protocol) = 0;
};

} // namespace zephbpc
