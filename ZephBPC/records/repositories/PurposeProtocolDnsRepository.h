/*
 * Ties the abstract lookup of purpose-to-protocol links to the shared BaseRepository, so callers
 * can hold just the interface while the queries run on the common store code.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/PurposeProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

class PurposeProtocolDnsRepository : public BaseRepository,
                                     public PurposeProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<PurposeProtocolDns> getPurposeProtocolDns(std::int64_t purposeId,
                                                              const std::string& protocol,
                                                              std::int64_t dnsId) override;
    // Takes no DNS id, so one protocol can yield several links.
    std::vector<std::shared_ptr<PurposeProtocolDns>>
    getPurposeProtocolDnsList(std::int64_t purposeId, const std::string& protocol) override;
};

} // namespace zephbpc
