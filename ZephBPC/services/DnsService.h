#pragma once

#include "ZephBPC/records/DatabaseError.h"
#include "ZephBPC/records/repositories/DnsRepositoryProtocol.h"
#include "ZephBPC/services/DnsServiceProtocol.h"

namespace zephbpc {

// The DNS entries, keyed by their id (absent: 0).
//
//   added:             a new record, replacing a stored one with that id
//   deleted:           the stored record is deleted (also when "updated" is set)
//   updated:           the stored record takes the entry's host name and type
// A change of an id that is not stored, and an entry without a flag, do nothing. One service
// object handles one list: the list fails when fewer writes succeeded than it made.
class DnsService : public DnsServiceProtocol {
public:
    explicit DnsService(std::shared_ptr<DnsRepositoryProtocol> repository);

    DnsRepositoryProtocol& repository() const override { return *repository_; }
    const std::vector<std::shared_ptr<Dns>>& allUpdateobjects() const { return allUpdateobjects_; }

    std::vector<std::shared_ptr<Dns>>
    applyDnsList(const std::optional<ModelList<DnsModel>>& entries, int& failureCounter) override;

    // Fills the new record from the entry and writes it; the completion gets the outcome.
    void addDns(const std::shared_ptr<Dns>& record, const DnsModel& entry,
                const DatabaseCompletion& completion);

private:
    void changeDns(const DnsModel& entry, int& processedCount);

    const std::shared_ptr<DnsRepositoryProtocol> repository_;
    std::vector<std::shared_ptr<Dns>> allUpdateobjects_;
};

} // namespace zephbpc
