#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct PurposeProtocolDns;

// The stored links of a purpose to a protocol (and a DNS entry), inactive ones included.
class PurposeProtocolDnsRepositoryProtocol {
public:
    virtual ~PurposeProtocolDnsRepositoryProtocol() = default;
    virtual std::shared_ptr<PurposeProtocolDns> getPurposeProtocolDns(std::int64_t purposeId,
                                                                      const std::string& protocol,
                                                                      std::int64_t dnsId) = 0;
    virtual std::vector<std::shared_ptr<PurposeProtocolDns>>
    getPurposeProtocolDnsList(std::int64_t purposeId, const std::string& protocol) = 0;
};

} // namespace zephbpc
