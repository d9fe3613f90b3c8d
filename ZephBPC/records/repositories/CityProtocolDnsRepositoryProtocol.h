#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct CityProtocolDns;

// The stored links of a city to a protocol (and a DNS entry), inactive ones included.
class CityProtocolDnsRepositoryProtocol {
public:
    virtual ~CityProtocolDnsRepositoryProtocol() = default;
    virtual std::shared_ptr<CityProtocolDns>
    getCityProtocolDns(std::int64_t cityId, const std::string& protocol, std::int64_t dnsId) = 0;
    virtual std::vector<std::shared_ptr<CityProtocolDns>>
    getCityProtocolDnsList(std::int64_t cityId, const std::string& protocol) = 0;
};

} // namespace zephbpc
