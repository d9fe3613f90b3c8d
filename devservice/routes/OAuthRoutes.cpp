/*
 * Issues access tokens for the client-credentials grant. The checks run in order, form, client,
 * grant type, then scope, and the first that fails decides the error; the token is issued for the
 * scope text exactly as it was sent.
 */
#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"
#include "platform/crypto/Crypto.h"
#include "platform/http/HttpBody.h"

namespace devservice {

namespace {

Response tokenError(const char* error, int status) {
    return Response::json({{"error", error}}, status);
}

} // namespace

void registerOAuthRoutes(DevService& service) {
    service.addRoute(
        {.method = "POST", .path = "/oauth2/token", .handler = [&service](const Request& request) {
             const auto fields = platform::formDecode(request.body);
             if (!fields)
                 return tokenError("invalid_request", 400);
             std::map<std::string, std::string> form(fields->begin(), fields->end());
             const auto& options = service.options();
             // With no id or secret configured every request is refused. Without this, a form
             // lacking those fields would match, since form[...] yields an empty string for a
             // missing key.
             if (options.clientId.empty() || options.clientSecret.empty() ||
                 !platform::crypto::constantTimeEquals(form["client_id"], options.clientId) ||
                 !platform::crypto::constantTimeEquals(form["client_secret"], options.clientSecret))
                 return tokenError("invalid_client", 401);
             if (form["grant_type"] != "client_credentials")
                 return tokenError("unsupported_grant_type", 400);
             if (form["scope"].empty())
                 return tokenError("invalid_scope", 400);
             return Response::json({{"access_token", service.tokens().issue(form["scope"])},
                                    {"expires_in", 3600},
                                    {"token_type", "Bearer"}});
         }});
}

} // namespace devservice
