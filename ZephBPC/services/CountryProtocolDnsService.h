#pragma once

#include "ZephBPC/services/CountryProtocolDnsServiceProtocol.h"

#include <memory>

namespace zephbpc {

// Holds the repository of the protocol-DNS links of a country; it has no behaviour of its own.
class CountryProtocolDnsService : public CountryProtocolDnsServiceProtocol {
public:
    explicit CountryProtocolDnsService(
        std::shared_ptr<CountryProtocolDnsRepositoryProtocol> repository)
        : repository_(std::move(repository)) {}

    CountryProtocolDnsRepositoryProtocol& repository() const override { return *repository_; }

private:
    const std::shared_ptr<CountryProtocolDnsRepositoryProtocol> repository_;
};

} // namespace zephbpc
