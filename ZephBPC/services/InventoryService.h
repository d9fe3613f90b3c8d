#pragma once

#include "ZephBPC/network/HeaderInformation.h"
#include "ZephBPC/network/InventoryModel.h"
#include "ZephBPC/network/InventoryNetworkProtocol.h"
#include "ZephBPC/records/ZephException.h"
#include "ZephBPC/records/repositories/InventoryRepositoryProtocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zephcore {
class ZephLocalDataModel;
}

namespace zephbpc {

// Fetches the inventory document from the inventory API or the stored document, and stores it:
// in full (replacing the stored inventory in one transaction) or as a delta applied entity by
// entity. Runs on the library's queue: its network replies arrive there.
class InventoryServiceProtocol {
public:
    using Date = std::chrono::system_clock::time_point;
    // The run's outcome: nothing, or the failure (nothing was stored then, or the delta was
    // not applied in full); and the tag of the source that answered (the stored document's
    // when the inventory API could not be reached or read).
    using FetchCompletion =
        std::function<void(ZephExceptionPtr error, const std::string& answeredSource)>;
    using DocumentCompletion =
        std::function<void(std::shared_ptr<InventoryModel> document, ZephExceptionPtr error)>;
    using HeaderCompletion =
        std::function<void(std::shared_ptr<HeaderInformation> headers, ZephExceptionPtr error)>;

    virtual ~InventoryServiceProtocol() = default;

    // Downloads from the source ("InventoryApi" or "S3AmazonApi") and stores the document.
    // `inventoryDate` is the stored document's Last-Modified when a header check found it; a
    // full store of the stored document records it as the inventory's date (otherwise the time
    // of the store). The completion is called exactly once.
    virtual void fetchInventory(const std::string& source, std::optional<Date> inventoryDate,
                                FetchCompletion completion) = 0;
    // The header fields of the stored document (HEAD).
    virtual void checkInventoryHeaders(HeaderCompletion completion) = 0;
    // The stored document (GET).
    virtual void downloadInventoryFromStorage(DocumentCompletion completion) = 0;
};

class InventoryService : public InventoryServiceProtocol,
                         public std::enable_shared_from_this<InventoryService> {
public:
    // The run's reply: the document or the error, and the tag of the source that answered.
    using RequestCompletion = std::function<void(std::shared_ptr<InventoryModel> document,
                                                 ZephExceptionPtr error, std::string tag)>;

    InventoryService(std::shared_ptr<InventoryNetworkProtocol> inventoryNetwork,
                     std::shared_ptr<InventoryRepositoryProtocol> inventoryRepository);

    std::shared_ptr<InventoryNetworkProtocol> inventoryNetwork;
    const std::shared_ptr<InventoryRepositoryProtocol> inventoryRepository;

    // Called once the API-URL document was loaded after a store, before the run's completion
    // (the facade re-reads the update interval from it).
    std::function<void()> apiUrlsLoaded;

    // A download from the inventory API, its failure printed under "InventoryApi".
    void updateInventoryData();

    void fetchInventory(const std::string& source, std::optional<Date> inventoryDate,
                        FetchCompletion completion) override;
    // The request of one run: "InventoryApi" with the path parts (falling back to the stored
    // document when the API cannot be reached or its reply not read), "S3AmazonApi", or an
    // unknown tag (answered with 7204).
    void requestInventory(const std::string& source, std::vector<std::string> pathParts,
                          RequestCompletion completion);
    void checkInventoryHeaders(HeaderCompletion completion) override;
    void downloadInventoryFromStorage(DocumentCompletion completion) override;

    // Stores the document: in full with fewer than three path parts, otherwise as a delta.
    ZephExceptionPtr storeInventory(const std::vector<std::string>& pathParts,
                                    const std::shared_ptr<InventoryModel>& document,
                                    std::optional<Date> inventoryDate);

    // Replaces the stored inventory (every record but the Extras) by the document's, in one
    // transaction, recording the inventory date (now when none is given). A failure leaves
    // the stored inventory as it was and answers 7206 with the cause inside. After a commit the
    // change report names every kind.
    static ZephExceptionPtr storeFullInventory(const std::shared_ptr<InventoryModel>& document,
                                               std::optional<Date> inventoryDate = std::nullopt);
    // Applies a delta document through the update service; its time stamp is stored only when
    // every step succeeded. A failure answers 7206 and makes the next header check refresh.
    static ZephExceptionPtr applyDeltaInventory(const std::shared_ptr<InventoryModel>& document);

    // The local data model of a document (an empty one without a document).
    static std::shared_ptr<zephcore::ZephLocalDataModel>
    makeLocalDataModel(const std::shared_ptr<InventoryModel>& document);

private:
    // The stored document's path parts below the object-storage address, or the error.
    void withResellers(std::function<void(std::optional<std::vector<std::string>> pathParts,
                                          ZephExceptionPtr error)>
                           next);
    void handleInventoryResponse(std::vector<std::string> pathParts,
                                 std::shared_ptr<InventoryModel> document, ZephExceptionPtr error,
                                 const std::string& tag, std::optional<Date> inventoryDate,
                                 const FetchCompletion& completion);
    // Loads the API-URL document (the stored one, then a download), then calls `done`.
    void loadApiUrls(std::function<void()> done);
};

} // namespace zephbpc
