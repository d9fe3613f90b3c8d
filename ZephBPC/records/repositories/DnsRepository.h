/*
 * Declares the DNS repository, which implements DnsRepositoryProtocol on top of the BaseRepository
 * helpers and adds no data members of its own.
 */
#pragma once

#include "ZephBPC/records/BaseRepository.h"
#include "ZephBPC/records/repositories/DnsRepositoryProtocol.h"

namespace zephbpc {

class DnsRepository : public BaseRepository, public DnsRepositoryProtocol {
public:
    std::shared_ptr<Dns> findDns(std::int64_t dnsId) override;
    void insertDns(const std::vector<std::shared_ptr<Dns>>& records,
                   const DatabaseCompletion& completion) override;
    bool deleteDns(const Dns& record) override;
};

} // namespace zephbpc
