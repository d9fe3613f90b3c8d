#pragma once

namespace zephbpc {

// A repository interface without operations.
class InventoryUpdateRepositoryProtocol {
public:
    virtual ~InventoryUpdateRepositoryProtocol() = default;
};

} // namespace zephbpc
