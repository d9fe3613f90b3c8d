/*
 * Finds the stored links between a country and a protocol, building on one shared predicate that
 * the single lookup narrows further by DNS identifier.
 */
#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"

#include "ZephBPC/records/models/CountryProtocolDns.h"

namespace zephbpc {

namespace os = platform::objectstore;

// The DNS condition is joined to the shared link predicate, so country, protocol and DNS
// identifier must all match on the same link.
std::shared_ptr<CountryProtocolDns> CountryProtocolDnsRepository::findCountryProtocolDns(
    const std::string& country, const std::string& protocol, std::int64_t dnsId) {
    return findFirst<CountryProtocolDns>(
        protocolLinkPredicate(os::key("country").equalsIgnoringCase(country), protocol) &&
        os::key("dns.dnsid") == dnsId);
}

std::vector<std::shared_ptr<CountryProtocolDns>>
CountryProtocolDnsRepository::findCountryProtocolDnsList(const std::string& country,
                                                         const std::string& protocol) {
    return findAll<CountryProtocolDns>(
        protocolLinkPredicate(os::key("country").equalsIgnoringCase(country), protocol));
}

} // namespace zephbpc
