/*
 * Declares the lookups for country-to-protocol links, implemented with BaseRepository's finders.
 * They return stored records directly, without a completion.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/CountryProtocolDnsRepositoryProtocol.h"

namespace zephbpc {

class CountryProtocolDnsRepository : public BaseRepository,
                                     public CountryProtocolDnsRepositoryProtocol {
public:
    std::shared_ptr<CountryProtocolDns> findCountryProtocolDns(const std::string& country,
                                                               const std::string& protocol,
                                                               std::int64_t dnsId) override;
    // Leaves the DNS entry open: a country tied to one protocol through two DNS entries yields two
    // links.
    std::vector<std::shared_ptr<CountryProtocolDns>>
    findCountryProtocolDnsList(const std::string& country, const std::string& protocol) override;
};

} // namespace zephbpc
