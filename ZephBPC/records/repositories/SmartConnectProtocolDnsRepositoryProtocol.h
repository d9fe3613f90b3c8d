#pragma once

namespace zephbpc {

// A repository interface without operations.
class SmartConnectProtocolDnsRepositoryProtocol {
public:
    virtual ~SmartConnectProtocolDnsRepositoryProtocol() = default;
};

} // namespace zephbpc
