/*
 * Puts the stored token and a digest on outgoing gateway requests, and answers a 401 by having the
 * token replaced before the request is sent again. adapt prepares a request before it goes out,
 * and retry judges its result afterwards. Interceptors share two things: the token kept in
 * AppPreferences and one process-wide list of waiters, which lets simultaneous 401s of a scope end
 * in a single fetch. The fetched token is stored first and the waiters are told after that,
 * because a resent request reads its token from the store.
 */
#include "app/core/AccessTokenInterceptor.h"

#include "app/core/ApplicationError.h"
#include "app/core/DeviceIdentity.h"
#include "app/core/Host.h"
#include "app/core/StringHelpers.h"
#include "app/core/URLComponents.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/http/HttpBody.h"
#include "platform/http/HttpHeaders.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using platform::Executor;
using RetryDecision = AccessTokenInterceptor::RetryDecision;

// Both adapt and retry depend on this test: a request to another host neither receives the stored
// token nor can start a fetch.
bool isGatewayRequest(const platform::HttpRequest& request) {
    return isOnBaseURL(request.url, rawValue(Host::AuthenticatedTarvex));
}

std::optional<std::string> headerValue(const platform::HttpRequest& request,
                                       std::string_view name) {
    for (const auto& field : request.headers)
        if (platform::HttpHeaders::namesEqual(field.name, name))
            return field.value;
    return std::nullopt;
}

// Existing fields of that name go first, so a request adapted again for its resend carries one
// Authorization with the current token rather than the old one beside it.
void setHeader(platform::HttpRequest& request, const std::string& name, std::string value) {
    std::erase_if(request.headers, [&](const platform::HttpHeaderField& field) {
        return platform::HttpHeaders::namesEqual(field.name, name);
    });
    request.headers.push_back({name, std::move(value)});
}

// A POST is judged by its body alone: a "username" in its URL is not looked at. A missing or
// unparsable body gives no name instead of an error, and adapt then falls back to the device
// identifier.
std::optional<std::string> requestUsername(const platform::HttpRequest& request) {
    if (request.method == platform::HttpMethod::Post) {
        const auto body = platform::json::tryParse(request.body.value_or(""));
        if (!body || !body->is_object() || body->empty())
            return std::nullopt;
        const auto name = body->find("username");
        if (name == body->end() || !name->is_string())
            return std::nullopt;
        return name->get<std::string>();
    }
    const auto url = URLComponents::parse(request.url);
    const auto items = url ? url->queryItems() : std::nullopt;
    if (!items)
        return std::nullopt;
    const auto item = std::find_if(items->begin(), items->end(),
                                   [](const auto& i) { return i.name == "username"; });
    // An item without a value also comes back as nothing.
    return item == items->end() ? std::nullopt : item->value;
}

// Waiters for the token fetch under way, per token URL and scope. A fetch's waiters are told its
// outcome on their own executors.
class TokenFetches {
public:
    struct Waiter {
        std::shared_ptr<Executor> executor;
        AccessTokenInterceptor::RetryCompletion completion;
    };

    // True when the caller is the first waiter and must start the fetch.
    bool join(const std::string& key, Waiter waiter) {
        // Adding and counting happen under one lock, so of three simultaneous 401s one sees size 1
        // and fetches, while the others see 2 and 3 and wait. An entry exists only while its fetch
        // is under way.
        std::lock_guard lock(mutex_);
        auto& waiters = pending_[key];
        waiters.push_back(std::move(waiter));
        return waiters.size() == 1;
    }

    void finish(const std::string& key, const RetryDecision& decision) {
        std::vector<Waiter> waiters;
        {
            std::lock_guard lock(mutex_);
            auto it = pending_.find(key);
            if (it == pending_.end())
                return;
            waiters = std::move(it->second);
            // Erasing the entry lets the next 401 for this key count as first again. The answers
            // are posted after the lock is released, since an executor that ran one at once could
            // lead back into join on the same mutex.
            pending_.erase(it);
        }
        for (auto& waiter : waiters)
            waiter.executor->post(
                [completion = std::move(waiter.completion), decision] { completion(decision); });
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<Waiter>> pending_;
};

// Shared by the whole process because each request has its own interceptor; a list held per
// instance would never have a second waiter.
TokenFetches& tokenFetches() {
    static TokenFetches fetches;
    return fetches;
}

} // namespace

AccessToken AccessToken::decode(const std::string& text) {
    const auto json = platform::json::parse(text);
    return {platform::json::getString(json, "access_token"),
            platform::json::getInt64(json, "expires_in"),
            platform::json::getString(json, "token_type")};
}

// The client is not owned. It has to outlive this object and the copy that retry hands to the
// token fetch.
AccessTokenInterceptor::AccessTokenInterceptor(AccessTokenScope scope, AppPreferences appPreference,
                                               platform::HttpClient* http)
    : scope(scope), appPreference(std::move(appPreference)),
      http_(http ? http : &platform::HttpClient::shared()) {}

std::string AccessTokenInterceptor::tokenURL() {
    return tokenServerBaseURL() + "/oauth2/token";
}

platform::HttpRequest AccessTokenInterceptor::adapt(platform::HttpRequest request) const {
    if (!isGatewayRequest(request))
        return request;
    const std::string salt = VelmoraKeys().loginHeaderSaltMac();
    const auto username = requestUsername(request);
    const std::string digest =
        md5Hex(salt + (username && !username->empty() ? *username : deviceIdentifier()));
    // Written with no prefix because retry compares this header with the stored token to see
    // whether the request used an older one.
    setHeader(request, "Authorization", appPreference.accessToken(scope));
    setHeader(request, "Content-Type", platform::jsonContentType);
    setHeader(request, "Token", digest);
    return request;
}

void AccessTokenInterceptor::retry(const platform::HttpRequest& request,
                                   const platform::HttpResult& result,
                                   const std::shared_ptr<Executor>& executor,
                                   RetryCompletion completion) const {
    if (!isGatewayRequest(request) || !result.succeeded() || result.response.status != 401) {
        // A transport error is passed on as it is; otherwise the status becomes the error, for
        // example a 500 from the gateway or a 401 from another host.
        RetryDecision decision{false, result.error ? *result.error
                                                   : HttpStatusError::make(result.response.status)};
        executor->post([completion = std::move(completion), decision] { completion(decision); });
        return;
    }
    // Another request has stored a newer token since this one was sent: try that one.
    const std::string stored = appPreference.accessToken(scope);
    // Sent with "A" while "B" is stored: resend without a fetch. Sent with "A" while "A" is
    // stored, or nothing stored: fetch.
    if (!stored.empty() && stored != headerValue(request, "Authorization").value_or("")) {
        executor->post([completion = std::move(completion)] { completion({true}); });
        return;
    }
    const std::string key = tokenURL() + " " + std::string(rawValue(scope));
    if (!tokenFetches().join(key, {executor, std::move(completion)}))
        return;
    // The callback holds a copy, as this interceptor may be gone when the reply arrives. Each join
    // that returned true needs its finish, or the waiters stay unanswered and later 401s of the
    // scope queue behind them.
    requestAccessToken(executor, [self = *this, key](Result<AccessToken> token) {
        tokenFetches().finish(key, self.storeAccessToken(token));
    });
}

void AccessTokenInterceptor::requestAccessToken(const std::shared_ptr<Executor>& executor,
                                                TokenCompletion completion) const {
    const VelmoraKeys keys;
    platform::HttpRequest request;
    request.method = platform::HttpMethod::Post;
    request.url = tokenURL();
    request.headers = {{"Content-Type", platform::formContentType}};
    request.body = platform::formEncode({{"scope", std::string(rawValue(scope))},
                                         {"client_secret", keys.aWSSecretMac()},
                                         {"client_id", keys.aWSClientIDMac()},
                                         {"grant_type", "client_credentials"}});
    request.maxResponseSize = 64 << 10; // a token reply is a few hundred bytes
    http_->send(std::move(request), executor,
                [completion = std::move(completion)](platform::HttpResult result) {
                    if (result.error) {
                        completion(*result.error);
                        return;
                    }
                    std::optional<AccessToken> token;
                    std::optional<platform::Error> failure;
                    // A decoding exception becomes a failure so that the completion still runs. It
                    // is called outside the try, so an exception of its own is not mistaken for a
                    // bad reply.
                    try {
                        token = AccessToken::decode(result.response.body);
                    } catch (const std::exception& e) {
                        failure = DecodingError::make(e);
                    }
                    completion(token ? Result<AccessToken>(std::move(*token))
                                     : Result<AccessToken>(std::move(*failure)));
                });
}

// A failed fetch leaves the stored token alone, so the next 401 to a request sent with it starts a
// new fetch.
RetryDecision AccessTokenInterceptor::storeAccessToken(const Result<AccessToken>& token) const {
    if (!token.ok())
        return {false, token.error()};
    appPreference.setAccessToken(scope, token.value().accessToken);
    return {true};
}
