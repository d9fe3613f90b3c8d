/*
 * Downloads the API-URL document from object storage and refuses one with unacceptable base
 * addresses. The request runs through httpRequset of the base class, and its reply passes the
 * envelope check before the addresses are looked at.
 */
#include "ZephBPC/network/ApiUrlsNetwork.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/network/EnvelopeCheck.h"
#include "ZephBPC/network/NetworkErrors.h"

namespace zephbpc {

using Envelope = BPCApiEnvelope<ApiUrlsModel>;

void ApiUrlsNetwork::downloadApiUrls(std::vector<std::string> pathParts,
                                     ApiUrlsCompletion completion) {
    setSuccessCode(1);
    // Must be set before httpRequset, which copies the flag into the request; without it the
    // complete URL would be joined to an API base address.
    setIsAmazonS3call(true);
    const auto url = storageUrl(pathParts);
    // A refused path part ends the call here, before a request is made.
    if (!url)
        return answerLater(std::move(completion),
                           NetworkErrors::requestFailed(NetworkErrors::urlNotFound()));
    httpRequset<Envelope>(
        "GET", *url, std::nullopt, std::nullopt,
        [self = shared_from_this(), completion = std::move(completion)](
            std::shared_ptr<Envelope> envelope, std::shared_ptr<BaseException> error) {
            checkApiUrlsResponse(envelope, error, completion, *self);
        });
}

void ApiUrlsNetwork::checkApiUrlsResponse(const std::shared_ptr<Envelope>& envelope,
                                          const std::shared_ptr<BaseException>& error,
                                          const ApiUrlsCompletion& completion,
                                          const BPCBaseNetwork& network) {
    checkEnvelope<ApiUrlsModel>(
        envelope, error, network.successCode(), std::nullopt,
        [&completion](std::shared_ptr<ApiUrlsModel> document, std::shared_ptr<BaseException> e) {
            if (document && !document->hasSecureBaseUrls())
                return completion(nullptr,
                                  NetworkErrors::parsingFailed(NetworkErrors::decodingError(
                                      "a base address is neither https nor a loopback address")));
            completion(std::move(document), std::move(e));
        });
}

} // namespace zephbpc
