#pragma once

#include "ZephBPC/ZephBPCExport.h"

#include "ZephBPC/network/HeaderInformation.h"
#include "ZephBPC/records/BaseException.h"
#include "frameworks/ZephCore/BaseNetworkProtocol.h"
#include "platform/error/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

namespace platform {
struct HttpResult;
}

namespace zephbpc {

class BPCNetworkContext;

// The request object through which every download of the library runs. It builds the URL (the
// active API base address and an endpoint, or a complete object-storage URL), sends the request
// through BPCNetworkManager, checks the HTTP status, repeats a failed API request once on the
// other base address of the API-URL document, records the base address that answered, and
// decodes the reply into the caller's type. Its public fields record the last request.
//
// Attempts of an API request (not `isAmazonS3call`): the first goes to the access-token
// manager's active base address, or, without one, to `base_url` of the API-URL document. When
// the configuration names no base address of its own, `apiRetry` is set and a failed attempt
// (a transport failure or a status other than 200) is repeated once on the document's other base
// address (`secondary_base_url` after `base_url`, otherwise `base_url`); with nothing else to
// try the request ends with its failure. After a reply that passed the status check, the base
// address that answered is recorded: in the access-token manager, the user default "activeUrl"
// and the stored API-URL record. With a configured base address nothing is recorded and there
// is no second attempt. An object-storage request makes one attempt and records nothing.
//
// Every request calls its completion exactly once, on the context's executor: with the decoded
// reply, or with an error (BaseException 1003 or 1006 "ApiException" with the transport failure
// inside, 1001 "ZephException" with the decoding error inside, or 1009 for a method other than
// "GET", "POST" and "HEAD"). A HEAD reply asked for as HeaderInformation is answered with the
// record of its header fields. The reply's body text is not kept once it has been decoded.
//
// Objects are made with std::make_shared: a request in flight keeps its object alive. One
// object runs one request at a time (its fields record that one).
class ZEPHBPC_EXPORT BPCBaseNetwork : public zephcore::BaseNetworkProtocol,
                                      public std::enable_shared_from_this<BPCBaseNetwork> {
public:
    using Json = nlohmann::json;
    using Completion =
        std::function<void(std::shared_ptr<void> result, std::shared_ptr<BaseException> error)>;
    template <class T>
    using TypedCompletion =
        std::function<void(std::shared_ptr<T> result, std::shared_ptr<BaseException> error)>;

    // How a reply becomes the caller's result. `decode` builds the result from the reply's JSON
    // (throwing platform::json::DecodeError when it does not fit); a HEAD reply asked for as
    // HeaderInformation is taken from the header fields instead.
    struct ResponseType {
        std::function<std::shared_ptr<void>(const Json&)> decode;
        bool headerInformation = false;
    };
    template <class T> static ResponseType responseType() {
        return {[](const Json& json) -> std::shared_ptr<void> { return T::fromJson(json); },
                std::is_same_v<T, HeaderInformation>};
    }

    // Uses the process-wide context.
    BPCBaseNetwork();
    // The library's own requests, and its tests, name a context of their own.
    ZEPHBPC_INTERNAL explicit BPCBaseNetwork(std::shared_ptr<BPCNetworkContext> context);
    ~BPCBaseNetwork() override;

    const std::shared_ptr<BPCNetworkContext>& context() const { return context_; }

    // The fields (see zephcore::BaseNetworkProtocol). `apiUrl` holds the base address at the
    // start of a request, the complete URL once an attempt is sent, and the next base address
    // after a switch. `apiParameters` and `apiHttpHeader` record what the caller gave
    // (`apiHttpHeader` with "content-type": "application/json" added); they are not what is
    // sent. `apiHttpResponse` is the body text of a reply (empty when it is not UTF-8), cleared
    // once the reply is decoded.
    std::string apiUrl() const override;
    void setApiUrl(std::string value) override;
    std::string apiEndPoint() const override;
    void setApiEndPoint(std::string value) override;
    std::string apiHttpBody() const override;
    void setApiHttpBody(std::string value) override;
    Json apiParameters() const override;
    void setApiParameters(Json value) override;
    std::optional<HeaderMap> apiHttpHeader() const override;
    void setApiHttpHeader(std::optional<HeaderMap> value) override;
    std::string apiHttpResponse() const override;
    void setApiHttpResponse(std::string value) override;
    std::string apiHttpMethod() const override;
    void setApiHttpMethod(std::string value) override;
    std::int64_t apiHttpResponseCode() const override;
    void setApiHttpResponseCode(std::int64_t value) override;
    std::string apiErrorCode() const override;
    void setApiErrorCode(std::string value) override;
    std::string apiErrorMessage() const override;
    void setApiErrorMessage(std::string value) override;
    std::int64_t successCode() const override;
    void setSuccessCode(std::int64_t value) override;
    bool apiRetry() const override;
    void setApiRetry(bool value) override;
    bool isAmazonS3call() const override;
    void setIsAmazonS3call(bool value) override;

    // The decoding error of the last reply of the current request, if its decoding failed.
    ZEPHBPC_INTERNAL std::optional<platform::Error> errorParsing() const;

    // Sends a request. `requstType` is "GET", "POST" or "HEAD"; `url` is the endpoint path of an
    // API request, or the complete URL when `isAmazonS3call` is set. `parameters` (a JSON object)
    // are the body of a POST (and of a HEAD when present); a GET sends none.
    virtual void httpRequset(const std::string& requstType, const std::string& url,
                             const std::optional<Json>& parameters,
                             const std::optional<HeaderMap>& headers, ResponseType mappingModel,
                             Completion completionHandler);

    template <class T>
    void httpRequset(const std::string& requstType, const std::string& url,
                     const std::optional<Json>& parameters, const std::optional<HeaderMap>& headers,
                     TypedCompletion<T> completionHandler) {
        httpRequset(requstType, url, parameters, headers, responseType<T>(),
                    [completionHandler = std::move(completionHandler)](
                        std::shared_ptr<void> result, std::shared_ptr<BaseException> error) {
                        completionHandler(std::static_pointer_cast<T>(std::move(result)),
                                          std::move(error));
                    });
    }

    // The header check of a stored object: one HEAD, nothing recorded. The completion gets the
    // record of the reply's header fields, or none and the failure (1003 or 1006 "ApiException").
    ZEPHBPC_INTERNAL void httpHeadRequest(const std::string& url,
                                          const std::optional<Json>& parameters,
                                          const std::optional<HeaderMap>& headers,
                                          TypedCompletion<HeaderInformation> completion);

protected:
    // Answers with the error on the context's executor, as a request that failed would.
    template <class Callback>
    void answerLater(Callback completion, std::shared_ptr<BaseException> error) const {
        postToContext([completion = std::move(completion), error = std::move(error)] {
            completion(nullptr, error);
        });
    }

    // The object-storage URL of the path parts, each as a path segment; nothing when one is
    // refused.
    ZEPHBPC_INTERNAL std::optional<std::string>
    storageUrl(const std::vector<std::string>& pathParts) const;

    // Records the caller's parameters and headers in `apiParameters` and `apiHttpHeader`.
    virtual void prepareHeaders(const std::optional<Json>& parameters,
                                const std::optional<HeaderMap>& headers);
    // The base address to try after one failed; nothing when there is no other.
    virtual std::optional<std::string> switchBaseUrl(const std::string& failedBaseUrl);
    // Records the base address that answered an API request.
    virtual void storeActiveUrl(const std::string& baseUrl);

private:
    struct Request;

    ZEPHBPC_INTERNAL void postToContext(std::function<void()> task) const;

    ZEPHBPC_INTERNAL void start(std::shared_ptr<Request> request);
    ZEPHBPC_INTERNAL void sendRequest(std::shared_ptr<Request> request);
    ZEPHBPC_INTERNAL void checkHttpStatus(const std::shared_ptr<Request>& request,
                                          platform::HttpResult result);
    ZEPHBPC_INTERNAL void handleFailure(const std::shared_ptr<Request>& request,
                                        const platform::Error& failure);
    ZEPHBPC_INTERNAL void handleReply(const std::shared_ptr<Request>& request,
                                      const platform::HttpResult& result);
    ZEPHBPC_INTERNAL void decodeResponse(const std::shared_ptr<Request>& request,
                                         const std::string& body);
    // The base address of an API request's first attempt.
    ZEPHBPC_INTERNAL std::string activeBaseUrl() const;
    ZEPHBPC_INTERNAL bool hasConfiguredBaseUrl() const;

    template <class T> T read(const T& field) const {
        std::lock_guard lock(mutex_);
        return field;
    }
    template <class T> void write(T& field, T value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    std::shared_ptr<BPCNetworkContext> context_;

    mutable std::mutex mutex_;
    std::string apiUrl_;
    std::string apiEndPoint_;
    std::string apiHttpBody_;
    Json apiParameters_;
    std::optional<HeaderMap> apiHttpHeader_;
    std::string apiHttpResponse_;
    std::string apiHttpMethod_;
    std::int64_t apiHttpResponseCode_ = 0;
    std::string apiErrorCode_;
    std::string apiErrorMessage_;
    std::int64_t successCode_ = 0;
    bool apiRetry_ = false;
    bool isAmazonS3call_ = false;
    std::optional<platform::Error> errorParsing_;
};

} // namespace zephbpc
