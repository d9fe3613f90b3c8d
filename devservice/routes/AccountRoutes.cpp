/*
 * Serves the account API under two prefixes that share one handler and differ in whether a token
 * is checked. A request's path is looked up in the scope table, then its credentials are checked
 * where needed, and then the reply comes from the first source that has one: what was set on the
 * gateway, the account server, or a canned body. The gateway's maps are shared between requests
 * and guarded by its mutex, while the scope table is constant and read without it.
 */
#include "devservice/DevService.h"
#include "devservice/routes/AccountGateway.h"
#include "devservice/routes/AccountServer.h"
#include "devservice/routes/RouteModules.h"

#include <algorithm>

namespace devservice {

namespace {

using platform::json::Json;

// Accepts exactly 32 lower-case hexadecimal digits; an upper-case letter or any other length
// fails.
bool isDigest(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

Response answer(DevService& service, const Request& request, bool needsToken) {
    // The wildcard has no leading slash: "/gateway/user/login" gives "user/login", and the tables
    // are keyed by "/user/login".
    const std::string path = "/" + request.pathParams.at("*");
    const auto& scopes = AccountGateway::scopes();
    const auto scope = scopes.find(path);
    // An unknown path is a 404 even without a token. This check also ensures that the reply
    // dereferenced at the end exists.
    if (scope == scopes.end())
        return accountEnvelope(404, "Not found", 404);
    // The header's whole value is looked up as the token, so a "Bearer " prefix would make it
    // fail.
    if (needsToken && (!service.tokens().isValid(request.header("Authorization"), scope->second) ||
                       !isDigest(request.header("Token"))))
        return accountEnvelope(401, "Unauthorized", 401);
    // A reply a test or the demo set wins; then the account server's own answer.
    auto& gateway = service.state<AccountGateway>();
    // reply also answers paths nobody set, with a canned body, so it cannot tell whether to ask
    // the account server first.
    if (!gateway.isScripted(path))
        if (auto served = service.state<AccountServer>().answer(path, request, service.baseUrl()))
            return *served;
    return *gateway.reply(path);
}

} // namespace

const std::map<std::string, std::string>& AccountGateway::scopes() {
    static const std::map<std::string, std::string> table = {
        {"/user/login", "dialer-api/authorization"},
        {"/user/accountinfo", "dialer-api/authorization"},
        {"/user/profile", "dialer-api/user"},
        {"/user/zendeskticket", "dialer-api/user"},
        {"/deviceapi/getAppContent", "dialer-api/device"},
        {"/user/signup", "dialer-api/authorization"},
        {"/user/verifyemail", "dialer-api/authorization"},
        {"/push/register", "dialer-api/user"},
        {"/rollout/checkupdate", "dialer-api/device"},
        {"/user/updateemail", "dialer-api/user"},
        {"/user/ipaddress", "dialer-api/user"},
        {"/user/dedicatedipdetail", "dialer-api/user"},
        {"/user/killsession", "dialer-api/user"},
        {"/user/setdesiredoutcome", "dialer-api/user"},
        {"/user/referafriend", "dialer-api/user"},
        {"/user/portforwarding", "dialer-api/user"},
        {"/user/firestoretoken", "dialer-api/authorization"},
        {"/user/accountstatus", "dialer-api/authorization"},
        {"/device/setupotherdevices", "dialer-api/device"},
    };
    return table;
}

void AccountGateway::setBody(const std::string& path, Json body) {
    std::lock_guard lock(mutex_);
    // reply looks at replies_ first, so an older whole reply would hide the new body.
    replies_.erase(path);
    bodies_[path] = std::move(body);
}

void AccountGateway::setReply(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(response);
}

std::optional<Response> AccountGateway::reply(const std::string& path) const {
    if (!scopes().count(path))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    if (auto it = replies_.find(path); it != replies_.end())
        return it->second;
    if (auto it = bodies_.find(path); it != bodies_.end())
        return accountEnvelope(200, "OK", 200, it->second);
    if (path == "/user/ipaddress")
        return accountEnvelope(200, "OK", 200, Json{{"ip_address", "203.0.113.7"}});
    return accountEnvelope(200, "OK", 200, Json::object());
}

// Once true for a path it stays true: setBody drops a reply only while storing a body.
bool AccountGateway::isScripted(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return replies_.count(path) || bodies_.count(path);
}

void registerAccountRoutes(DevService& service) {
    // The handlers keep a reference to the service, which must outlive its routes.
    service.addRoute(
        {.method = "GET", .path = "/gateway/*", .handler = [&service](const Request& r) {
             return answer(service, r, true);
         }});
    service.addRoute(
        {.method = "POST", .path = "/gateway/*", .handler = [&service](const Request& r) {
             return answer(service, r, true);
         }});
    service.addRoute(
        {.method = "GET", .path = "/account/*", .handler = [&service](const Request& r) {
             return answer(service, r, false);
         }});
    service.addRoute(
        {.method = "POST", .path = "/account/*", .handler = [&service](const Request& r) {
             return answer(service, r, false);
         }});
}

} // namespace devservice
