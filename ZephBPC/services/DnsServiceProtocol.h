#pragma once

#include "ZephBPC/network/DnsModel.h"

#include <memory>
#include <optional>
#include <vector>

namespace zephbpc {

struct Dns;
class DnsRepositoryProtocol;

// Writes the DNS entries of a delta document; other services find DNS records through its
// repository.
class DnsServiceProtocol {
public:
    virtual ~DnsServiceProtocol() = default;

    virtual DnsRepositoryProtocol& repository() const = 0;
    // Applies the document's "dns" list (absent: none) and adds 1 to `failureCounter` when any
    // write or delete of it failed. Answers every record written or prepared so far.
    virtual std::vector<std::shared_ptr<Dns>>
    applyDnsList(const std::optional<ModelList<DnsModel>>& entries, int& failureCounter) = 0;
};

} // namespace zephbpc
