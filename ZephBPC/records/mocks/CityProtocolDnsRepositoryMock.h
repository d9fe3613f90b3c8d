/*
 * Offers two views of the same links: one record picked by city, protocol and DNS id, or the list
 * for a city and protocol.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/CityProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Answers from the protocol-DNS links that the mock cities list.
class CityProtocolDnsRepositoryMock : public RepositoryMock,
                                      public CityProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<CityProtocolDns> getCityProtocolDns(std::int64_t cityId,
                                                        const std::string& protocol,
                                                        std::int64_t dnsId) override;
    // Shares its matching helper with the single lookup, so a change to that helper affects both.
    std::vector<std::shared_ptr<CityProtocolDns>>
    getCityProtocolDnsList(std::int64_t cityId, const std::string& protocol) override;
};

} // namespace zephbpc
