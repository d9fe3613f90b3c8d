/*
 * Runs HTTP requests for the network classes and turns replies into typed results or exceptions.
 * Both entry points fill a Request and pass it to start, which picks the base address; sendRequest
 * sends it and checkHttpStatus sorts the result into handleReply or handleFailure. A failed API
 * request may be sent once more to the document's other base address, and a reply with status 200
 * makes its address the active one. The object also records details of the latest request under
 * its mutex, while what belongs to one call travels in its Request.
 */
#include "ZephBPC/network/BPCBaseNetwork.h"

#include "ZephBPC/network/AccessTokenManager.h"
#include "ZephBPC/network/ApiUrlsService.h"
#include "ZephBPC/network/BPCNetworkContext.h"
#include "ZephBPC/network/BPCNetworkManager.h"
#include "ZephBPC/network/NetworkErrors.h"
#include "ZephBPC/network/WireModel.h"
#include "ZephBPC/records/BPCHelperMethods.h"
#include "frameworks/ZephCore/CoreHelperMethods.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"
#include "platform/text/Utf8.h"

namespace zephbpc {

// One call of httpRequset or httpHeadRequest, shared by its attempts.
struct BPCBaseNetwork::Request {
    std::string method;
    std::string url;
    std::optional<Json> parameters;
    std::optional<HeaderMap> headers;
    ResponseType responseType;
    Completion completion;
    bool storage = false;     // the URL is complete: one attempt, nothing recorded
    bool headerCheck = false; // httpHeadRequest: one attempt, nothing recorded
    std::string baseUrl;      // base address of the current attempt of an API request
    // Set by the first answer; later ones are dropped, so the completion runs at most once.
    bool answered = false;

    void answer(std::shared_ptr<void> result, std::shared_ptr<BaseException> error) {
        if (answered)
            return;
        answered = true;
        // The completion is moved out before the call, so the request no longer holds it, or the
        // objects it captured, while it runs or afterwards.
        auto callback = std::move(completion);
        completion = nullptr;
        callback(std::move(result), std::move(error));
    }
};

BPCBaseNetwork::BPCBaseNetwork() : BPCBaseNetwork(BPCNetworkContext::shared()) {}

BPCBaseNetwork::BPCBaseNetwork(std::shared_ptr<BPCNetworkContext> context)
    : context_(std::move(context)), apiParameters_(Json{{"", ""}}) {}

BPCBaseNetwork::~BPCBaseNetwork() = default;

std::string BPCBaseNetwork::apiUrl() const {
    return read(apiUrl_);
}
void BPCBaseNetwork::setApiUrl(std::string value) {
    write(apiUrl_, std::move(value));
}
std::string BPCBaseNetwork::apiEndPoint() const {
    return read(apiEndPoint_);
}
void BPCBaseNetwork::setApiEndPoint(std::string value) {
    write(apiEndPoint_, std::move(value));
}
std::string BPCBaseNetwork::apiHttpBody() const {
    return read(apiHttpBody_);
}
void BPCBaseNetwork::setApiHttpBody(std::string value) {
    write(apiHttpBody_, std::move(value));
}
BPCBaseNetwork::Json BPCBaseNetwork::apiParameters() const {
    return read(apiParameters_);
}
void BPCBaseNetwork::setApiParameters(BPCBaseNetwork::Json value) {
    write(apiParameters_, std::move(value));
}
std::optional<BPCBaseNetwork::HeaderMap> BPCBaseNetwork::apiHttpHeader() const {
    return read(apiHttpHeader_);
}
void BPCBaseNetwork::setApiHttpHeader(std::optional<BPCBaseNetwork::HeaderMap> value) {
    write(apiHttpHeader_, std::move(value));
}
std::string BPCBaseNetwork::apiHttpResponse() const {
    return read(apiHttpResponse_);
}
void BPCBaseNetwork::setApiHttpResponse(std::string value) {
    write(apiHttpResponse_, std::move(value));
}
std::string BPCBaseNetwork::apiHttpMethod() const {
    return read(apiHttpMethod_);
}
void BPCBaseNetwork::setApiHttpMethod(std::string value) {
    write(apiHttpMethod_, std::move(value));
}
std::int64_t BPCBaseNetwork::apiHttpResponseCode() const {
    return read(apiHttpResponseCode_);
}
void BPCBaseNetwork::setApiHttpResponseCode(std::int64_t value) {
    write(apiHttpResponseCode_, std::move(value));
}
std::string BPCBaseNetwork::apiErrorCode() const {
    return read(apiErrorCode_);
}
void BPCBaseNetwork::setApiErrorCode(std::string value) {
    write(apiErrorCode_, std::move(value));
}
std::string BPCBaseNetwork::apiErrorMessage() const {
    return read(apiErrorMessage_);
}
void BPCBaseNetwork::setApiErrorMessage(std::string value) {
    write(apiErrorMessage_, std::move(value));
}
std::int64_t BPCBaseNetwork::successCode() const {
    return read(successCode_);
}
void BPCBaseNetwork::setSuccessCode(std::int64_t value) {
    write(successCode_, std::move(value));
}
bool BPCBaseNetwork::apiRetry() const {
    return read(apiRetry_);
}
void BPCBaseNetwork::setApiRetry(bool value) {
    write(apiRetry_, std::move(value));
}
bool BPCBaseNetwork::isAmazonS3call() const {
    return read(isAmazonS3call_);
}
void BPCBaseNetwork::setIsAmazonS3call(bool value) {
    write(isAmazonS3call_, std::move(value));
}

// Set by decodeResponse and cleared when the next request starts, so it tells a decoding failure
// from a failed request.
std::optional<platform::Error> BPCBaseNetwork::errorParsing() const {
    return read(errorParsing_);
}

void BPCBaseNetwork::httpRequset(const std::string& requstType, const std::string& url,
                                 const std::optional<Json>& parameters,
                                 const std::optional<HeaderMap>& headers, ResponseType mappingModel,
                                 Completion completionHandler) {
    auto request = std::make_shared<Request>();
    request->method = requstType;
    request->url = url;
    request->parameters = parameters;
    request->headers = headers;
    request->responseType = std::move(mappingModel);
    request->completion = std::move(completionHandler);
    // Read once here, so changing the flag later does not affect a request already under way.
    request->storage = isAmazonS3call();
    start(std::move(request));
}

void BPCBaseNetwork::httpHeadRequest(const std::string& url, const std::optional<Json>& parameters,
                                     const std::optional<HeaderMap>& headers,
                                     TypedCompletion<HeaderInformation> completion) {
    auto request = std::make_shared<Request>();
    request->method = "HEAD";
    request->url = url;
    request->parameters = parameters;
    request->headers = headers;
    request->responseType = responseType<HeaderInformation>();
    // Requests carry untyped results, so the wrapper restores the type. The cast is valid because
    // responseType was set to HeaderInformation just above and must stay in step with it.
    request->completion = [completion = std::move(completion)](
                              std::shared_ptr<void> result, std::shared_ptr<BaseException> error) {
        completion(std::static_pointer_cast<HeaderInformation>(std::move(result)),
                   std::move(error));
    };
    request->storage = isAmazonS3call();
    request->headerCheck = true;
    start(std::move(request));
}

void BPCBaseNetwork::postToContext(std::function<void()> task) const {
    context_->post(std::move(task));
}

void BPCBaseNetwork::start(std::shared_ptr<Request> request) {
    {
        std::lock_guard lock(mutex_);
        // Results of an earlier request are cleared first, so a status of 0 means that no response
        // has been recorded for this one.
        apiHttpResponseCode_ = 0;
        apiHttpResponse_.clear();
        errorParsing_.reset();
    }
    prepareHeaders(request->parameters, request->headers);
    if (request->method != "GET" && request->method != "POST" && request->method != "HEAD") {
        // Other methods are refused through the context's queue with a general error, before
        // anything is sent. sendRequest relies on this when it treats whatever is neither GET nor
        // POST as HEAD.
        context_->post([request] { request->answer(nullptr, NetworkErrors::generalError()); });
        return;
    }
    // A storage request keeps an empty baseUrl, since its URL is already complete.
    if (!request->storage) {
        request->baseUrl = activeBaseUrl();
        // A configured base address is the only one tried.
        if (!request->headerCheck)
            setApiRetry(!hasConfiguredBaseUrl());
    }
    setApiUrl(request->baseUrl);
    sendRequest(std::move(request));
}

// Fills only the record behind apiParameters and apiHttpHeader. sendRequest works from the request
// itself, so changing this record does not change what is sent.
void BPCBaseNetwork::prepareHeaders(const std::optional<Json>& parameters,
                                    const std::optional<HeaderMap>& headers) {
    HeaderMap recorded = headers ? *headers : HeaderMap{{"", ""}};
    // Set after the copy, so it replaces a content type given by the caller under this same key.
    recorded["content-type"] = "application/json";
    std::lock_guard lock(mutex_);
    apiParameters_ = parameters ? *parameters : Json{{"", ""}};
    apiHttpHeader_ = std::move(recorded);
}

void BPCBaseNetwork::sendRequest(std::shared_ptr<Request> request) {
    // Built anew on each attempt, because handleFailure changes baseUrl before it sends the
    // request again.
    const std::string url =
        request->storage ? request->url
                         : zephcore::CoreHelperMethods::makeUrl(request->baseUrl, request->url);
    setApiUrl(url);
    std::optional<Json> headerMap;
    if (request->headers)
        headerMap = Json(*request->headers);
    auto self = shared_from_this();
    // The handler owns both this object and the request, so they outlive the caller's references
    // until the result arrives.
    auto handler = [self, request](platform::HttpResult result) {
        self->checkHttpStatus(request, std::move(result));
    };
    if (request->method == "GET")
        BPCNetworkManager::createGetRequest(*context_, url, std::nullopt, headerMap,
                                            std::move(handler));
    else if (request->method == "POST")
        BPCNetworkManager::createPostRequest(*context_, url, request->parameters, headerMap,
                                             std::move(handler));
    else
        BPCNetworkManager::createHeadRequest(*context_, url, request->parameters, headerMap,
                                             std::move(handler));
}

void BPCBaseNetwork::checkHttpStatus(const std::shared_ptr<Request>& request,
                                     platform::HttpResult result) {
    // A transport error comes first, because the response beside it need not mean anything.
    if (result.error)
        return handleFailure(request, *result.error);
    // A reply without a response is a failure of its own, never judged by an earlier status.
    if (result.response.status == 0)
        return handleFailure(request, platform::HttpError::make(platform::HttpError::Unknown));
    {
        std::lock_guard lock(mutex_);
        apiHttpResponseCode_ = result.response.status;
        // A body that is not valid UTF-8 is recorded as empty text; decoding still gets the
        // original bytes.
        apiHttpResponse_ = platform::text::isValidUtf8(result.response.body) ? result.response.body
                                                                             : std::string();
    }
    // Only 200 counts as success. A 204 or a 503 is treated like a lost connection and may lead to
    // the other base address.
    if (result.response.status != 200)
        return handleFailure(request, NetworkErrors::serverDenied());
    handleReply(request, result);
}

void BPCBaseNetwork::handleFailure(const std::shared_ptr<Request>& request,
                                   const platform::Error& failure) {
    if (!request->storage && !request->headerCheck && apiRetry()) {
        // Cleared before sending again, so the second attempt cannot start a third. If address A
        // fails and B fails too, the caller gets B's failure.
        setApiRetry(false);
        if (auto next = switchBaseUrl(request->baseUrl)) {
            request->baseUrl = *next;
            setApiUrl(*next);
            sendRequest(request);
            return;
        }
    }
    request->answer(nullptr, NetworkErrors::requestFailed(failure));
}

void BPCBaseNetwork::handleReply(const std::shared_ptr<Request>& request,
                                 const platform::HttpResult& result) {
    // Recorded before the body is decoded: an address that replied with 200 stays the active one
    // even if its document turns out to be unusable.
    if (!request->storage && !request->headerCheck)
        storeActiveUrl(request->baseUrl);
    // Header information comes from the response headers alone, so the body is not parsed.
    if (request->method == "HEAD" && request->responseType.headerInformation) {
        request->answer(HeaderInformation::fromHeaders(result.response.headers), nullptr);
        return;
    }
    decodeResponse(request, result.response.body);
}

void BPCBaseNetwork::decodeResponse(const std::shared_ptr<Request>& request,
                                    const std::string& body) {
    std::shared_ptr<void> value;
    std::optional<platform::Error> failure;
    try {
        // Parsing is limited to maxDocumentJsonDepth levels of nesting. Both the parsing and the
        // decoding into the type can throw, so they share the handlers below.
        value = request->responseType.decode(platform::json::parse(body, maxDocumentJsonDepth));
    } catch (const platform::json::DecodeError& e) {
        failure = NetworkErrors::decodingError(e.what());
    } catch (const nlohmann::json::exception& e) {
        failure = NetworkErrors::decodingError(e.what());
    }
    {
        std::lock_guard lock(mutex_);
        // The recorded text is dropped once decoding was tried, whether it worked or not. It
        // remains for replies refused because of their status.
        apiHttpResponse_.clear();
        errorParsing_ = failure;
    }
    if (failure)
        request->answer(nullptr, NetworkErrors::parsingFailed(*failure));
    else
        request->answer(std::move(value), nullptr);
}

std::optional<std::string> BPCBaseNetwork::switchBaseUrl(const std::string& failedBaseUrl) {
    const auto service = context_->apiUrlsService();
    if (!service)
        return std::nullopt;
    // This pointer keeps the document alive while next refers into it, even if the service
    // replaces its current one meanwhile.
    const auto document = service->apiUrlModel();
    const auto& next =
        failedBaseUrl == document->base_url ? document->secondary_base_url : document->base_url;
    // No switch when the other address is absent, empty or the one that just failed, as when both
    // entries are equal.
    if (!next || next->empty() || *next == failedBaseUrl)
        return std::nullopt;
    return next;
}

void BPCBaseNetwork::storeActiveUrl(const std::string& baseUrl) {
    // A configured address is the only one used, so there is no choice to remember.
    if (hasConfiguredBaseUrl())
        return;
    // The manager's copy steers the next request: after a successful switch from A to B,
    // activeBaseUrl returns B at once. The default and the stored record keep the address beyond
    // this object.
    if (const auto manager = context_->accessTokenManager())
        manager->setActiveBaseUrl(baseUrl);
    context_->setStringDefault("activeUrl", baseUrl);
    if (const auto service = context_->apiUrlsService())
        service->saveActiveUrl(baseUrl);
}

// The manager's address wins over the document's primary one; the result is empty when neither is
// there.
std::string BPCBaseNetwork::activeBaseUrl() const {
    if (const auto manager = context_->accessTokenManager())
        if (auto active = manager->activeBaseUrl())
            return *active;
    if (const auto service = context_->apiUrlsService())
        return service->apiUrlModel()->base_url.value_or("");
    return {};
}

// Looked up on each call, so a configuration set later counts from the next request on. A
// configured but empty address still counts as configured.
bool BPCBaseNetwork::hasConfiguredBaseUrl() const {
    const auto manager = context_->accessTokenManager();
    const auto configuration = manager ? manager->zephConfiguration() : nullptr;
    return configuration && configuration->baseUrl.has_value();
}

std::optional<std::string>
BPCBaseNetwork::storageUrl(const std::vector<std::string>& pathParts) const {
    const auto segments = BPCNetworkManager::pathSegments(pathParts);
    // One refused part voids the whole URL, so the caller gets nothing rather than a shortened
    // path.
    if (!segments)
        return std::nullopt;
    return BPCHelperMethods::joinPath(context()->options().objectStorageBaseUrl, *segments);
}

} // namespace zephbpc
