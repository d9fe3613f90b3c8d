#pragma once

#include "devservice/Route.h"
#include "platform/json/Json.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace devservice {

// The account API as devservice plays it, the shared state of the account routes. The gateway
// below "/gateway" wants a valid client-credential token of the path's scope in
// "Authorization" and a "Token" digest header, else it answers 401; the plain API host below
// "/account" answers the same paths without a token. Each known path answers the reply a test or
// the demo set, else the account server's own answer (AccountServer), else the envelope
// {"header": {"response_code": 200, "message": "OK"}, "body": ...} with its canned body.
class AccountGateway {
public:
    // The token scope of each account path ("/user/login" -> "dialer-api/authorization", ...).
    static const std::map<std::string, std::string>& scopes();

    // The body the path answers inside a 200 envelope.
    void setBody(const std::string& path, platform::json::Json body);
    // The whole reply of the path (status, envelope and all).
    void setReply(const std::string& path, Response response);
    // The path's reply; nothing for an unknown path.
    std::optional<Response> reply(const std::string& path) const;
    // Whether a test or the demo set the path's body or reply; the account server (see
    // AccountServer) answers the paths that are not.
    bool isScripted(const std::string& path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, platform::json::Json> bodies_;
    std::map<std::string, Response> replies_;
};

} // namespace devservice
