#pragma once

#include "ZephBPC/services/CityProtocolDnsServiceProtocol.h"

#include <memory>

namespace zephbpc {

// Holds the repository of the protocol-DNS links of a city; it has no behaviour of its own.
class CityProtocolDnsService : public CityProtocolDnsServiceProtocol {
public:
    explicit CityProtocolDnsService(std::shared_ptr<CityProtocolDnsRepositoryProtocol> repository)
        : repository_(std::move(repository)) {}

    CityProtocolDnsRepositoryProtocol& repository() const override { return *repository_; }

private:
    const std::shared_ptr<CityProtocolDnsRepositoryProtocol> repository_;
};

} // namespace zephbpc
