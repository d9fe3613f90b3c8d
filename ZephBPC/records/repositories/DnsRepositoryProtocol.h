/*
 * Abstract interface to the stored DNS records: lookups and deletes answer by return value,
 * inserts through a completion. Dns is only forward-declared, so code that reads a record must
 * include its model header.
 */
#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/RepositoryCompletions.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephbpc {

struct Dns;

class DnsRepositoryProtocol {
public:
    virtual ~DnsRepositoryProtocol() = default;
    virtual std::shared_ptr<Dns> findDns(std::int64_t dnsId) = 0;
    virtual void insertDns(const std::vector<std::shared_ptr<Dns>>& records,
                           const DatabaseCompletion& completion) = 0;
    // True once the delete is committed.
    virtual bool deleteDns(const Dns& record) = 0;
};

} // namespace zephbpc
