#pragma once

#include "ZephBPC/network/BPCApiEnvelope.h"
#include "ZephBPC/network/BPCBaseNetwork.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/network/InventoryNetworkProtocol.h"

#include <string>
#include <vector>

namespace zephbpc {

// The inventory requests: from the inventory API, as the stored document, and the header check
// of the stored document. Path parts are percent-encoded; "." and ".." are refused (1003 with
// 4002 "Url Not Found" inside, nothing sent).
class InventoryNetwork : public BPCBaseNetwork, public InventoryNetworkProtocol {
public:
    using BPCBaseNetwork::BPCBaseNetwork;

    void getInventory(std::vector<std::string> pathParts, std::string accessToken,
                      InventoryCompletion completion) override;
    void getInventoryFromStorage(std::vector<std::string> pathParts,
                                 InventoryCompletion completion) override;
    void getInventoryHeaders(std::vector<std::string> pathParts,
                             HeaderCompletion completion) override;

    // The envelope check of the inventory API: success codes `successCode` and 10011.
    static void
    checkInventoryResponse(const std::shared_ptr<BPCApiEnvelope<InventoryModel>>& envelope,
                           const std::shared_ptr<BaseException>& error,
                           const InventoryCompletion& completion, const BPCBaseNetwork& network);
    // The envelope check of the stored document: success code `successCode` only.
    static void
    checkStorageResponse(const std::shared_ptr<BPCApiEnvelope<InventoryModel>>& envelope,
                         const std::shared_ptr<BaseException>& error,
                         const InventoryCompletion& completion, const BPCBaseNetwork& network);
    // A header record, or 1006 "NetworkException" with the request's failure inside.
    static void checkHeaderResult(const std::shared_ptr<HeaderInformation>& headers,
                                  const std::shared_ptr<BaseException>& cause,
                                  const HeaderCompletion& completion);
};

} // namespace zephbpc
