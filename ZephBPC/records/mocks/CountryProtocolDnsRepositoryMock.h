/*
 * Looks up links by the country that owns them, as one record or as a list, and accepts the
 * owner's code in either letter case.
 */
#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

// Answers from the protocol-DNS links that the mock countries list.
class CountryProtocolDnsRepositoryMock : public RepositoryMock,
                                         public CountryProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<CountryProtocolDns> findCountryProtocolDns(const std::string& owner,
                                                               const std::string& protocol,
                                                               std::int64_t dnsId) override;
    // Takes no DNS id, so links that differ only in that id come back together.
    std::vector<std::shared_ptr<CountryProtocolDns>>
    findCountryProtocolDnsList(const std::string& owner, const std::string& protocol) override;
};

} // namespace zephbpc
