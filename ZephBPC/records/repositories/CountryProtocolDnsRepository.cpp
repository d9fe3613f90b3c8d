#include "ZephBPC/records/repositories/CountryProtocolDnsRepository.h"

#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/models/CountryProtocolDns.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<CountryProtocolDns> CountryProtocolDnsRepository::findCountryProtocolDns(
    const std::string& country, const std::string& protocol, std::int64_t dnsId) {
    return findFirst<CountryProtocolDns>(
        protocolLinkPredicate("country", BPCHelperMethods::uppercased(country), protocol) &&
        os::key("dns.dnsid") == dnsId);
}

std::vector<std::shared_ptr<CountryProtocolDns>>
CountryProtocolDnsRepository::findCountryProtocolDnsList(const std::string& country,
                                                         const std::string& protocol) {
    return findAll<CountryProtocolDns>(
        protocolLinkPredicate("country", BPCHelperMethods::uppercased(country), protocol));
}

} // namespace zephbpc
