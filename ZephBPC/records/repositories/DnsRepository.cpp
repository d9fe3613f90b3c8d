/*
 * Finds, inserts and deletes DNS records through the BaseRepository helpers, with lookups keyed by
 * the integer dnsid.
 */
#include "ZephBPC/records/repositories/DnsRepository.h"

#include "ZephBPC/records/models/Dns.h"

namespace zephbpc {

namespace os = platform::objectstore;

std::shared_ptr<Dns> DnsRepository::findDns(std::int64_t dnsId) {
    return findFirst<Dns>(os::key("dnsid") == dnsId);
}

void DnsRepository::insertDns(const std::vector<std::shared_ptr<Dns>>& records,
                              const DatabaseCompletion& completion) {
    // std::nullopt sits where ProtocolsRepository passes an InventoryUpdateTypes value; no kind is
    // named here.
    insertRecords(records, DatabaseError::DNS, std::nullopt, completion);
}

bool DnsRepository::deleteDns(const Dns& record) {
    return deleteRecord(record, std::nullopt);
}

} // namespace zephbpc
