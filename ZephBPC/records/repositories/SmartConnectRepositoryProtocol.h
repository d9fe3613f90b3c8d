#pragma once

namespace zephbpc {

// A repository interface without operations.
class SmartConnectRepositoryProtocol {
public:
    virtual ~SmartConnectRepositoryProtocol() = default;
};

} // namespace zephbpc
