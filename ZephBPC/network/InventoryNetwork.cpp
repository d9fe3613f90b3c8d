/*
 * Turns path parts into a URL for three inventory requests, sends them through the base class and
 * reports each outcome to the caller's completion. Each request first sets flags on this object,
 * then derives its URL; a path that yields no URL is answered with an error and nothing is sent.
 * Replies to the two document requests go through a shared envelope check that reads the success
 * code back from this object, so the flags must be set before sending. The header request only
 * looks at whether a record came back.
 */
#include "ZephBPC/network/InventoryNetwork.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/network/BPCNetworkManager.h"
#include "ZephBPC/network/EnvelopeCheck.h"
#include "ZephBPC/network/NetworkErrors.h"
#include "ZephBPC/records/BPCHelperMethods.h"

namespace zephbpc {

using Envelope = BPCApiEnvelope<InventoryModel>;

void InventoryNetwork::getInventory(std::vector<std::string> pathParts, std::string accessToken,
                                    InventoryCompletion completion) {
    setSuccessCode(1);
    // An API request, whatever this object served before.
    setIsAmazonS3call(false);
    // No segments means the path parts were refused, so this exit comes before the endpoint is
    // looked up.
    const auto segments = BPCNetworkManager::pathSegments(pathParts);
    if (!segments)
        return answerLater(std::move(completion),
                           NetworkErrors::requestFailed(NetworkErrors::urlNotFound()));
    std::optional<std::string> endpoint;
    // Without a service the endpoint stays empty, and the URL is joined from an empty text and the
    // segments.
    if (const auto service = context()->apiUrlsService())
        endpoint = service->apiUrlModel()->inventory_getAll;
    const std::string url = BPCHelperMethods::joinPath(endpoint.value_or(""), *segments);
    // The callback holds a shared pointer to this object because `*self` is read when the reply
    // arrives, when the caller may have dropped its own. `shared_from_this` needs the object to be
    // owned by a `shared_ptr` already; otherwise it throws.
    httpRequset<Envelope>(
        "GET", url, std::nullopt, HeaderMap{{"X-AccessToken", std::move(accessToken)}},
        [self = shared_from_this(), completion = std::move(completion)](
            std::shared_ptr<Envelope> envelope, std::shared_ptr<BaseException> error) {
            checkInventoryResponse(envelope, error, completion, *self);
        });
}

void InventoryNetwork::getInventoryFromStorage(std::vector<std::string> pathParts,
                                               InventoryCompletion completion) {
    setSuccessCode(1);
    setIsAmazonS3call(true);
    setApiRetry(false);
    const auto url = storageUrl(pathParts);
    if (!url)
        return answerLater(std::move(completion),
                           NetworkErrors::requestFailed(NetworkErrors::urlNotFound()));
    httpRequset<Envelope>(
        "GET", *url, std::nullopt, std::nullopt,
        [self = shared_from_this(), completion = std::move(completion)](
            std::shared_ptr<Envelope> envelope, std::shared_ptr<BaseException> error) {
            checkStorageResponse(envelope, error, completion, *self);
        });
}

void InventoryNetwork::getInventoryHeaders(std::vector<std::string> pathParts,
                                           HeaderCompletion completion) {
    setIsAmazonS3call(true);
    setApiRetry(false);
    const auto url = storageUrl(pathParts);
    // A refused path takes the same exit as a failed request, so its error is wrapped twice: 4002
    // inside 1003 inside 1006.
    if (!url)
        return context()->post([completion = std::move(completion)] {
            checkHeaderResult(nullptr, NetworkErrors::requestFailed(NetworkErrors::urlNotFound()),
                              completion);
        });
    // The check is static and reads nothing from this object, so the callback captures the
    // completion alone and no success code is set above.
    httpHeadRequest(*url, std::nullopt, std::nullopt,
                    [completion = std::move(completion)](std::shared_ptr<HeaderInformation> headers,
                                                         std::shared_ptr<BaseException> cause) {
                        checkHeaderResult(headers, cause, completion);
                    });
}

void InventoryNetwork::checkInventoryResponse(const std::shared_ptr<Envelope>& envelope,
                                              const std::shared_ptr<BaseException>& error,
                                              const InventoryCompletion& completion,
                                              const BPCBaseNetwork& network) {
    checkEnvelope<InventoryModel>(envelope, error, network.successCode(), 10011, completion);
}

void InventoryNetwork::checkStorageResponse(const std::shared_ptr<Envelope>& envelope,
                                            const std::shared_ptr<BaseException>& error,
                                            const InventoryCompletion& completion,
                                            const BPCBaseNetwork& network) {
    // With no second code to accept, a stored document that carries 10011 does not pass, although
    // the same envelope from the API would.
    checkEnvelope<InventoryModel>(envelope, error, network.successCode(), std::nullopt, completion);
}

void InventoryNetwork::checkHeaderResult(const std::shared_ptr<HeaderInformation>& headers,
                                         const std::shared_ptr<BaseException>& cause,
                                         const HeaderCompletion& completion) {
    // A record wins over a cause: if both are given, the cause is dropped and the caller sees a
    // null error.
    if (headers)
        return completion(headers, nullptr);
    completion(nullptr, NetworkErrors::noHeaderRecord(cause));
}

} // namespace zephbpc
