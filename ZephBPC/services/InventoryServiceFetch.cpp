/*
 * Downloads the inventory document from the inventory API or from object storage and hands it on
 * to be stored. fetchInventory builds the path parts, requestInventory picks the source and may
 * switch from the API to storage, and handleInventoryResponse starts a full or a delta store
 * before loadApiUrls ends the run. The number of path parts carries that choice through the run.
 * Requests to storage first pass withResellers, because the reseller's identifier begins the
 * object's path. Network callbacks hold a shared pointer to the service, so a shared pointer must
 * own it.
 */
#include "ZephBPC/api/DIManager.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/records/BPCHelperMethods.h"
#include "ZephBPC/records/repositories/ResellerRepositoryProtocol.h"
#include "ZephBPC/services/InventoryService.h"
#include "ZephBPC/services/ResellerService.h"
#include "ZephBPC/services/TimestampService.h"

#include "frameworks/ZephCore/AccessTokenModel.h"
#include "frameworks/ZephCore/DeviceTypes.h"
#include "frameworks/ZephCore/ZephReseller.h"
#include "frameworks/ZephCore/ZephTimestamp.h"

namespace zephbpc {

namespace {

// Besides naming the source to ask, these tags travel back with the reply as the source that
// answered, and handleInventoryResponse compares against the storage tag to choose the kind of
// store.
constexpr const char* inventoryApi = "InventoryApi";
constexpr const char* storage = "S3AmazonApi";

std::string deviceWord() {
    return std::string(zephcore::rawValue(zephcore::DeviceTypes::MACOX));
}

// True for the three error codes on which requestInventory asks storage instead; another error
// ends the request and is passed on. A null error gives false.
bool fallsBackToStorage(const BaseExceptionPtr& error) {
    return error &&
           (error->errorCode == 1001 || error->errorCode == 1003 || error->errorCode == 1006);
}

} // namespace

InventoryService::InventoryService(std::shared_ptr<InventoryNetworkProtocol> inventoryNetwork,
                                   std::shared_ptr<InventoryRepositoryProtocol> inventoryRepository)
    : inventoryNetwork(std::move(inventoryNetwork)),
      inventoryRepository(std::move(inventoryRepository)) {}

void InventoryService::updateInventoryData() {
    fetchInventory(inventoryApi, std::nullopt, [](ZephExceptionPtr error, const std::string&) {
        BPCHelperMethods::reportError(error, inventoryApi);
    });
}

void InventoryService::fetchInventory(const std::string& source, std::optional<Date> inventoryDate,
                                      FetchCompletion completion) {
    // Two parts ask for the whole inventory; a stored time stamp above 0 becomes the third and
    // asks for a delta. With a stamp of 1700 the parts are "shared", the device word and "1700".
    std::vector<std::string> pathParts{"shared", deviceWord()};
    auto timestampService = DIManager::shared().resolve<TimestampService>();
    if (!timestampService)
        return completion(DIManager::unresolvedError(7204, "TimestampService"), source);
    // The callback writes to a local variable by reference, and the parts are copied right after,
    // so it has to run before readTimestamp returns. A read error is ignored: without a stamp the
    // run asks for everything.
    timestampService->readTimestamp(
        [&](std::shared_ptr<zephcore::ZephTimestamp> stamp, ZephExceptionPtr) {
            if (stamp && stamp->localTimeStamp > 0)
                pathParts.push_back(std::to_string(stamp->localTimeStamp));
        });
    requestInventory(
        source, pathParts,
        [self = shared_from_this(), pathParts, inventoryDate, completion = std::move(completion)](
            std::shared_ptr<InventoryModel> document, ZephExceptionPtr error, std::string tag) {
            self->handleInventoryResponse(pathParts, std::move(document), std::move(error), tag,
                                          inventoryDate, completion);
        });
}

void InventoryService::requestInventory(const std::string& source,
                                        std::vector<std::string> pathParts,
                                        RequestCompletion completion) {
    if (source == storage) {
        downloadInventoryFromStorage(
            [completion = std::move(completion)](std::shared_ptr<InventoryModel> document,
                                                 ZephExceptionPtr error) {
                completion(std::move(document), std::move(error), storage);
            });
        return;
    }
    if (source != inventoryApi) {
        completion(nullptr,
                   std::make_shared<ZephException>(
                       7204, zephExceptionDomain,
                       platform::Error("InventoryService", 0, "unknown source " + source)),
                   source);
        return;
    }
    // The token is kept in the DI manager for later requests. When none can be resolved the
    // request still goes out, with an empty access token.
    auto token = DIManager::shared().auth();
    if (!token) {
        token = DIManager::shared().resolve<zephcore::AccessTokenModel>();
        DIManager::shared().setAuth(token);
    }
    std::string accessToken = token && token->accessToken ? *token->accessToken : std::string();
    inventoryNetwork->getInventory(
        std::move(pathParts), std::move(accessToken),
        [self = shared_from_this(), completion = std::move(completion)](
            std::shared_ptr<InventoryModel> document, std::shared_ptr<BaseException> error) {
            if (fallsBackToStorage(error)) {
                // The switch happens at most once, since the storage branch never turns back to
                // the API. Its reply carries the storage tag, which makes handleInventoryResponse
                // do a full store although the run's path parts may hold a time stamp.
                self->requestInventory(storage, {}, completion);
                return;
            }
            if (error)
                completion(nullptr, BPCHelperMethods::mapNetworkError(error), inventoryApi);
            else
                completion(std::move(document), nullptr, inventoryApi);
        });
}

// Calls `next` exactly once and before returning, which lets the callers pass lambdas that capture
// their own parameters by reference. On success the error is null and the parts are set; on
// failure it is the other way round.
void InventoryService::withResellers(
    std::function<void(std::optional<std::vector<std::string>>, ZephExceptionPtr)> next) {
    auto resellerService = DIManager::shared().resolve<ResellerService>();
    if (!resellerService)
        return next(std::nullopt, DIManager::unresolvedError(7205, "ResellerService"));
    std::optional<std::vector<std::shared_ptr<zephcore::ZephReseller>>> found;
    ZephExceptionPtr readError;
    // Both nested callbacks fill the locals above, so they have to run before getResellers
    // returns; otherwise `found` would still be empty below and the call would end in the error
    // for a missing identifier.
    resellerService->repository().getResellers(
        [&](std::optional<std::vector<std::shared_ptr<zephcore::ZephReseller>>> models,
            BaseExceptionPtr error) {
            ResellerService::forwardResult(
                std::move(models), error,
                [&](std::optional<std::vector<std::shared_ptr<zephcore::ZephReseller>>> result,
                    ZephExceptionPtr forwarded) {
                    found = std::move(result);
                    readError = std::move(forwarded);
                });
        });
    if (readError)
        return next(std::nullopt,
                    std::make_shared<ZephException>(7205, repositoryExceptionDomain, readError));
    // Without a reseller there is no document to ask for: an empty identifier would name
    // another object.
    const std::string uid = found && !found->empty() && found->front()->resellerUId
                                ? *found->front()->resellerUId
                                : std::string();
    if (uid.empty())
        return next(std::nullopt, std::make_shared<ZephException>(7205, zephExceptionDomain));
    next(std::vector<std::string>{uid, "inventory", "shared", deviceWord(), "v3", "app.json"},
         nullptr);
}

void InventoryService::checkInventoryHeaders(HeaderCompletion completion) {
    withResellers([&](std::optional<std::vector<std::string>> pathParts, ZephExceptionPtr error) {
        if (error)
            return completion(nullptr, error);
        inventoryNetwork->getInventoryHeaders(
            std::move(*pathParts),
            [self = shared_from_this(), completion = std::move(completion)](
                std::shared_ptr<HeaderInformation> headers, std::shared_ptr<BaseException> error) {
                if (error)
                    completion(nullptr, BPCHelperMethods::mapNetworkError(error));
                else
                    completion(std::move(headers), nullptr);
            });
    });
}

void InventoryService::downloadInventoryFromStorage(DocumentCompletion completion) {
    withResellers([&](std::optional<std::vector<std::string>> pathParts, ZephExceptionPtr error) {
        if (error)
            return completion(nullptr, error);
        inventoryNetwork->getInventoryFromStorage(
            std::move(*pathParts),
            [self = shared_from_this(), completion = std::move(completion)](
                std::shared_ptr<InventoryModel> document, std::shared_ptr<BaseException> error) {
                if (error)
                    completion(nullptr, BPCHelperMethods::mapNetworkError(error));
                else
                    completion(std::move(document), nullptr);
            });
    });
}

void InventoryService::handleInventoryResponse(std::vector<std::string> pathParts,
                                               std::shared_ptr<InventoryModel> document,
                                               ZephExceptionPtr error, const std::string& tag,
                                               std::optional<Date> inventoryDate,
                                               const FetchCompletion& completion) {
    // Without a document nothing is cleared, replaced or applied.
    if (error)
        return completion(error, tag);
    if (!document)
        return completion(std::make_shared<ZephException>(7503, zephExceptionDomain), tag);
    // Emptying the parts forces a full store: a document from storage, or one whose extras set
    // override, has to replace the stored data even when the request named a time stamp.
    if (tag == storage || (document->extras && document->extras->override == true))
        pathParts.clear();
    else
        inventoryDate.reset(); // the stored document's date says nothing of an API reply
    auto stored = storeInventory(pathParts, document, inventoryDate);
    // The store's outcome waits in the lambda until the API-URL document has been asked for, and
    // that happens after a failed store too.
    loadApiUrls([completion, stored, tag] { completion(stored, tag); });
}

ZephExceptionPtr InventoryService::storeInventory(const std::vector<std::string>& pathParts,
                                                  const std::shared_ptr<InventoryModel>& document,
                                                  std::optional<Date> inventoryDate) {
    // The time stamp is the third part: "shared", the device word and "1700" make 3 and a delta.
    // Without a stamp there are 2, and emptied parts make 0; both are stored in full.
    if (pathParts.size() < 3)
        return storeFullInventory(document, inventoryDate);
    return applyDeltaInventory(document);
}

void InventoryService::loadApiUrls(std::function<void()> done) {
    auto apiUrls = DIManager::shared().resolve<ApiUrlsService>();
    if (!apiUrls)
        return done();
    // The stored document at once (or a download when there is none), then a fresh download:
    // the run ends once it has the latest document.
    apiUrls->getApiUrls(nullptr);
    // The hook is copied now, so assigning apiUrlsLoaded later does not affect this run. The
    // download's result is ignored: a failed one calls the hook and ends the run as well.
    apiUrls->fetchApiUrls([loaded = apiUrlsLoaded, done = std::move(done)](auto, auto) {
        if (loaded)
            loaded();
        done();
    });
}

} // namespace zephbpc
