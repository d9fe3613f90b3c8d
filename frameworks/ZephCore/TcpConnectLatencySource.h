#pragma once

#include "frameworks/ZephCore/LatencySource.h"

#include <chrono>
#include <cstdint>

namespace zephcore {

// Measures the time a TCP connection to the data centre's address (its `ip`, else its
// `hostname`) takes to open on one port. Name resolution is not counted; a refused, failed or
// timed-out connection can't be measured. Needs no privileges (unlike ICMP).
class TcpConnectLatencySource final : public LatencySource {
public:
    explicit TcpConnectLatencySource(std::uint16_t port = 443,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(2));

    std::optional<std::int64_t> measure(const ZephDatacenters& dataCenter) override;

private:
    std::uint16_t port_;
    std::chrono::milliseconds timeout_;
};

} // namespace zephcore
