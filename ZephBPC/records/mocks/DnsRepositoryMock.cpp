/*
 * Finds a DNS entry in the mock inventory by comparing its dnsid with the id asked for.
 */
#include "ZephBPC/records/mocks/DnsRepositoryMock.h"

#include "ZephBPC/records/models/Dns.h"

namespace zephbpc {

std::shared_ptr<Dns> DnsRepositoryMock::findDns(std::int64_t dnsId) {
    return firstRecord<Dns>(
        kept(mockData()->dns, [&](const zephcore::ZephDns& d) { return d.dnsid == dnsId; }));
}

} // namespace zephbpc
