/*
 * Looks up the links between a city and a protocol, either the one for a given DNS entry or the
 * whole list. protocolLinkPredicate joins the city condition with the one on the protocol.
 */
#include "ZephBPC/records/repositories/CityProtocolDnsRepository.h"

#include "ZephBPC/records/models/CityProtocolDns.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<CityProtocolDns>
CityProtocolDnsRepository::getCityProtocolDns(std::int64_t cityId, const std::string& protocol,
                                              std::int64_t dnsId) {
    // If several links fit all three values, one of them is returned, the first that the query
    // finds.
    return findFirst<CityProtocolDns>(
        protocolLinkPredicate(os::key("cityId") == cityId, protocol) &&
        os::key("dns.dnsid") == dnsId);
}

std::vector<std::shared_ptr<CityProtocolDns>>
CityProtocolDnsRepository::getCityProtocolDnsList(std::int64_t cityId,
                                                  const std::string& protocol) {
    return findAll<CityProtocolDns>(protocolLinkPredicate(os::key("cityId") == cityId, protocol));
}

} // namespace zephbpc
