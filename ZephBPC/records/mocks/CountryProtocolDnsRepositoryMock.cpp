/*
 * Finds protocol-DNS links through the countries of the mock inventory, matching on the country
 * code, the protocol and, for the single lookup, the DNS id.
 */
#include "ZephBPC/records/mocks/CountryProtocolDnsRepositoryMock.h"

#include "ZephBPC/records/models/CountryProtocolDns.h"

namespace zephbpc {

std::shared_ptr<CountryProtocolDns> CountryProtocolDnsRepositoryMock::findCountryProtocolDns(
    const std::string& owner, const std::string& protocol, std::int64_t dnsId) {
    // The owner goes through upper() first, so "us" is searched as "US", and a link whose stored
    // country is in lower case does not match.
    return firstRecord<CountryProtocolDns>(
        matchingLinks(mockData()->countries, &zephcore::ZephCountry::countryProtocolDns,
                      &zephcore::ZephCountryProtocolDns::country,
                      std::optional<std::string>(upper(owner)), protocol, dnsId));
}

std::vector<std::shared_ptr<CountryProtocolDns>>
CountryProtocolDnsRepositoryMock::findCountryProtocolDnsList(const std::string& owner,
                                                             const std::string& protocol) {
    // Treats the owner as the single lookup does; if the two differed, a lower-case code could
    // succeed in one and fail in the other.
    return records<CountryProtocolDns>(
        matchingLinks(mockData()->countries, &zephcore::ZephCountry::countryProtocolDns,
                      &zephcore::ZephCountryProtocolDns::country,
                      std::optional<std::string>(upper(owner)), protocol));
}

} // namespace zephbpc
