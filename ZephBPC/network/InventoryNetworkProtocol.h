#pragma once

#include "ZephBPC/records/BaseException.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zephbpc {

class HeaderInformation;
class InventoryModel;

// How the inventory service fetches the inventory (InventoryNetwork, or a test double). Each
// operation answers exactly once, with its result or an error.
class InventoryNetworkProtocol {
public:
    using InventoryCompletion = std::function<void(std::shared_ptr<InventoryModel> inventory,
                                                   std::shared_ptr<BaseException> error)>;
    using HeaderCompletion = std::function<void(std::shared_ptr<HeaderInformation> headers,
                                                std::shared_ptr<BaseException> error)>;

    virtual ~InventoryNetworkProtocol() = default;

    // From the inventory API: the API-URL document's inventory path followed by the path parts,
    // on the active base address, with the access token in "X-AccessToken". Success codes 1 and
    // 10011.
    virtual void getInventory(std::vector<std::string> pathParts, std::string accessToken,
                              InventoryCompletion completion) = 0;
    // The stored inventory document below the object-storage address. Success code 1.
    virtual void getInventoryFromStorage(std::vector<std::string> pathParts,
                                         InventoryCompletion completion) = 0;
    // The header fields of that document (HEAD).
    virtual void getInventoryHeaders(std::vector<std::string> pathParts,
                                     HeaderCompletion completion) = 0;
};

} // namespace zephbpc
