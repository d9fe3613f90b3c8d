#pragma once

namespace zephbpc {

// A repository interface without operations.
class InventoryRepositoryProtocol {
public:
    virtual ~InventoryRepositoryProtocol() = default;
};

} // namespace zephbpc
