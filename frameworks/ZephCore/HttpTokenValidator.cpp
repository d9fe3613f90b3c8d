/*
 * Trades the configuration's secret key for an access token over HTTP. `validate` gathers the
 * candidate addresses and the request into one shared Attempt, `send` works through the addresses
 * one at a time, and `answerReply` turns a reply into the completion's token or error. The
 * callback of the request in flight keeps the Attempt alive, so the validator isn't needed once
 * sending has begun; the HTTP client, held by reference, still is.
 */
#include "frameworks/ZephCore/HttpTokenValidator.h"

#include "frameworks/ZephCore/CoreHelperMethods.h"
#include "frameworks/ZephCore/ManagerProtocol.h"
#include "frameworks/ZephCore/ZephSDKError.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpError.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zephcore {

namespace {

constexpr const char* defaultTokenPath = "auth/v1/accessToken";
constexpr std::int64_t successCode = 1;

ApiException failure(ZephSDKError code, std::string message) {
    return ApiException{static_cast<std::int64_t>(code), std::move(message)};
}

// One validation: the addresses still to try, the request and the completion.
struct Attempt {
    // Complete addresses without duplicates, at least one when `send` is first called. `next` is
    // the index of the one to try next and equals the size once all are used.
    std::vector<std::string> urls;
    std::size_t next = 0;
    platform::HttpRequest request;
    ValidateCompletion completion;
};

} // namespace

void HttpTokenValidator::answerReply(const platform::HttpResponse& response,
                                     const ValidateCompletion& completion) {
    const auto envelope = platform::json::tryParse(response.body);
    // The envelope is looked for before the status is judged, so a refusal sent with an HTTP error
    // status still reports its own code. Without an envelope the status decides: an HTML page with
    // 503 gives tokenRequestFailed, the same page with 200 gives invalidTokenResponse.
    const bool hasHeader = envelope && envelope->is_object() && envelope->contains("header");
    if (!hasHeader) {
        if (response.status >= 200 && response.status < 300)
            return completion(nullptr, failure(ZephSDKError::invalidTokenResponse,
                                               "The token service's reply can't be read"));
        return completion(
            nullptr, failure(ZephSDKError::tokenRequestFailed,
                             "The token service answered HTTP " + std::to_string(response.status)));
    }
    try {
        const auto& header = envelope->at("header");
        const auto code = platform::json::getInt64(header, "response_code");
        auto message = platform::json::optString(header, "message");
        // The service's code is passed on as it came, so 5003 reaches the caller as
        // ZephSDKError::tokenRefused.
        if (code != successCode)
            return completion(nullptr, ApiException{code, std::move(message)});
        if (!platform::json::has(*envelope, "body"))
            throw platform::json::DecodeError("body", "missing");
        auto token = AccessTokenModel::fromJson(envelope->at("body"));
        // An empty token counts as a missing one, so a success is not reported with a blank token.
        if (!token->accessToken || token->accessToken->empty())
            throw platform::json::DecodeError("body.accessToken", "missing");
        completion(std::move(token), std::nullopt);
    } catch (const platform::json::DecodeError& e) {
        completion(nullptr,
                   failure(ZephSDKError::invalidTokenResponse,
                           std::string("The token service's reply can't be read: ") + e.what()));
    }
}

namespace {

void send(const std::shared_ptr<Attempt>& attempt, platform::HttpClient& client,
          const std::shared_ptr<platform::Executor>& executor) {
    // The index moves on before the request goes out, so the callback compares the number of
    // addresses already tried. With two addresses, `next` is 1 after the first failure and allows
    // one more; after the second it is 2 and the failure is reported.
    attempt->request.url = attempt->urls[attempt->next++];
    client.send(
        attempt->request, executor, [attempt, &client, executor](platform::HttpResult result) {
            if (result.succeeded())
                return HttpTokenValidator::answerReply(result.response, attempt->completion);
            // A cancelled request may mean that the client is gone: no next attempt.
            if (attempt->next < attempt->urls.size() &&
                result.error->code != platform::HttpError::Cancelled)
                return send(attempt, client, executor);
            // Only the last address's error is reported; those of earlier addresses are dropped.
            attempt->completion(nullptr,
                                failure(ZephSDKError::tokenRequestFailed, result.error->message));
        });
}

} // namespace

HttpTokenValidator::HttpTokenValidator(platform::HttpClient& client,
                                       std::shared_ptr<platform::Executor> executor,
                                       std::optional<std::filesystem::path> extraCaFile)
    : client_(client), executor_(std::move(executor)), extraCaFile_(std::move(extraCaFile)) {}

void HttpTokenValidator::validate(const ManagerProtocol& manager, ValidateCompletion completion) {
    const auto configuration = manager.zephConfiguration();
    const auto apiUrl = manager.apiUrl();
    // Answers that need no request still come later, never inside `validate`.
    const auto answerNow = [&](ApiException error) {
        platform::Executor& queue = executor_ ? *executor_ : client_.callbackQueue();
        queue.post([completion = std::move(completion), error = std::move(error)] {
            completion(nullptr, error);
        });
    };
    if (!configuration || !configuration->secretKey || configuration->secretKey->empty())
        return answerNow(failure(ZephSDKError::secretKeyRequired, "SecretKey is required"));

    std::string path = defaultTokenPath;
    // An empty path counts as none and leaves the default in place.
    if (apiUrl && apiUrl->auth_accessToken && !apiUrl->auth_accessToken->empty())
        path = *apiUrl->auth_accessToken;
    // A base address set in the configuration is the only one asked: the API addresses may be
    // the build's own, or a stored document's.
    std::vector<std::optional<std::string>> bases;
    // Tested for being set, not for having text: an empty base address here still shuts out the
    // others and ends in "No API base address".
    if (configuration->baseUrl) {
        bases.push_back(configuration->baseUrl);
    } else {
        bases.push_back(manager.activeBaseUrl());
        if (apiUrl) {
            bases.push_back(apiUrl->base_url);
            bases.push_back(apiUrl->secondary_base_url);
        }
    }
    auto attempt = std::make_shared<Attempt>();
    for (const auto& base : bases) {
        if (!base || base->empty())
            continue;
        auto url = CoreHelperMethods::makeUrl(*base, path);
        if (std::find(attempt->urls.begin(), attempt->urls.end(), url) == attempt->urls.end())
            attempt->urls.push_back(std::move(url));
    }
    if (attempt->urls.empty())
        return answerNow(failure(ZephSDKError::tokenRequestFailed, "No API base address"));

    attempt->request.method = platform::HttpMethod::Post;
    attempt->request.headers = {{"Content-Type", "application/json"}};
    // Built as a JSON value, so that quotes or backslashes in the key are escaped.
    attempt->request.body =
        platform::json::dump(platform::json::Json{{"secret_key", *configuration->secretKey}});
    attempt->request.extraCaFile = extraCaFile_;
    // 64 << 10 is 65536 bytes.
    attempt->request.maxResponseSize = 64 << 10; // a token reply is a few hundred bytes
    attempt->completion = std::move(completion);
    send(attempt, client_, executor_);
}

} // namespace zephcore
