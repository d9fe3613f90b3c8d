#pragma once

#include "app/core/AccessTokenScope.h"
#include "app/core/AppPreferences.h"
#include "platform/dispatch/Executor.h"
#include "platform/http/HttpClient.h"
#include "platform/objectstore/Result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The token server's reply: {"access_token", "expires_in", "token_type"}, all required. Only the
// token is used; it stays in use until a 401 replaces it.
struct AccessToken {
    std::string accessToken;
    std::int64_t expiresIn = 0;
    std::string tokenType;

    // Throws when the text is not such an object.
    static AccessToken decode(const std::string& text);
};

// Puts the client-credential token of a scope and the "Token" digest on every request to the
// account gateway, and answers a 401 from it by fetching a new token. One instance per request.
//
// Token fetches are shared: while one fetch for a scope is under way, further 401s of that
// scope wait for it instead of starting their own, and a 401 to a request that was sent with an
// older token than the one now stored is simply sent again. The caller retries a request at most
// once (see Networking), so a gateway that keeps answering 401 costs one fetch per request.
class AccessTokenInterceptor {
public:
    template <class T> using Result = platform::objectstore::Result<T>;

    // The answer to a failed request: send it again, or fail with `error`.
    struct RetryDecision {
        bool retry = false;
        std::optional<platform::Error> error{};
    };
    using RetryCompletion = std::function<void(RetryDecision)>;
    using TokenCompletion = std::function<void(Result<AccessToken>)>;

    // `http`: the client of the token request (the shared client when null).
    AccessTokenInterceptor(AccessTokenScope scope, AppPreferences appPreference,
                           platform::HttpClient* http = nullptr);

    // For a request to the gateway (Host::AuthenticatedTarvex): sets "Authorization" to the
    // stored token as stored (empty when none), "Content-Type" to "application/json" and
    // "Token" to MD5 of the login-header salt followed by the request's user name - the
    // "username" text of a POST's JSON object body, or the value of the first "username" query
    // item of any other method - or, without a non-empty one, by the device identifier. Any
    // other request passes unchanged.
    platform::HttpRequest adapt(platform::HttpRequest request) const;

    // For a 401 from the gateway: a new token (stored), then retry; for anything else, or when
    // the token cannot be had, do not retry. `completion` runs once, on `executor`.
    void retry(const platform::HttpRequest& request, const platform::HttpResult& result,
               const std::shared_ptr<platform::Executor>& executor,
               RetryCompletion completion) const;

    // POSTs the form "scope", "client_secret", "client_id", "grant_type" (in that order) to the
    // token server, without this interceptor, and decodes the reply whatever its status.
    void requestAccessToken(const std::shared_ptr<platform::Executor>& executor,
                            TokenCompletion completion) const;

    // Stores a fetched token under "<Release Code>_API_<scope>" and answers retry; a failed fetch
    // answers do-not-retry with its error.
    RetryDecision storeAccessToken(const Result<AccessToken>& token) const;

    // "<Token Host URL>/oauth2/token".
    static std::string tokenURL();

    AccessTokenScope scope;
    AppPreferences appPreference;

private:
    platform::HttpClient* http_;
};
