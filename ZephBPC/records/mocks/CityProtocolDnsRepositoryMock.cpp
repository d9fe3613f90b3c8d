/*
 * Finds protocol-DNS links through the cities of the mock inventory, matching each link on its own
 * cityId, the protocol and, for the single lookup, the DNS id.
 */
#include "ZephBPC/records/mocks/CityProtocolDnsRepositoryMock.h"

#include "ZephBPC/records/models/CityProtocolDns.h"

namespace zephbpc {

using zephcore::ZephCity;
using zephcore::ZephCityProtocolDns;

std::shared_ptr<CityProtocolDns>
CityProtocolDnsRepositoryMock::getCityProtocolDns(std::int64_t cityId, const std::string& protocol,
                                                  std::int64_t dnsId) {
    return firstRecord<CityProtocolDns>(
        matchingLinks(mockData()->cities, &ZephCity::cityProtocolDns, &ZephCityProtocolDns::cityId,
                      cityId, protocol, dnsId));
}

std::vector<std::shared_ptr<CityProtocolDns>>
CityProtocolDnsRepositoryMock::getCityProtocolDnsList(std::int64_t cityId,
                                                      const std::string& protocol) {
    // Leaving out the DNS id widens the match to the links of this city and protocol, and
    // records() turns them into the returned vector.
    return records<CityProtocolDns>(matchingLinks(mockData()->cities, &ZephCity::cityProtocolDns,
                                                  &ZephCityProtocolDns::cityId, cityId, protocol));
}

} // namespace zephbpc
