#pragma once

#include "ZephBPC/records/mocks/RepositoryMock.h"
#include "ZephBPC/records/repositories/DnsRepositoryProtocol.h"

namespace zephbpc {

// Answers the DNS lookup from the mock inventory.
class DnsRepositoryMock : public RepositoryMock, public DnsRepositoryProtocol {
public:
    std::shared_ptr<Dns> findDns(std::int64_t dnsId) override;
    void insertDns(const std::vector<std::shared_ptr<Dns>>&, const DatabaseCompletion&) override {}
    bool deleteDns(const Dns&) override { return true; }
};

} // namespace zephbpc
