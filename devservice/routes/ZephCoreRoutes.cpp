// The token service of the inventory API, as the core framework's token validation asks it:
//
//   POST <api base>/auth/v1/accessToken   {"secret_key": "<SDK secret key>"}
//   200 {"header": {"response_code": 1, "message": "Success"},
//        "body": {"accessToken": "<token>", "resellerId": "<decimal>", "resellerUid": "<uid>"}}
//   401 {"header": {"response_code": 5003, "message": "Invalid secret key"}, "body": null}
//   400 {"header": {"response_code": 400, "message": "Bad request"}, "body": null}
//
// The token is one of the inventory scope, which the inventory API accepts; the reseller is the
// one of the inventory document the service hands out.
#include "devservice/DevService.h"
#include "devservice/routes/RouteModules.h"
#include "platform/crypto/Crypto.h"

namespace devservice {

namespace {

using platform::json::Json;

// The reseller of the inventory document, or of the generator's options when it names none.
std::pair<std::int64_t, std::string> reseller(DevService& service) {
    std::pair<std::int64_t, std::string> found{service.options().inventory.resellerId,
                                               service.options().inventory.resellerUid};
    const auto document = platform::json::tryParse(*service.inventory().documentText());
    if (!document || !document->is_object() || !document->contains("body"))
        return found;
    try {
        const auto& reseller = document->at("body").at("reseller");
        found = {platform::json::getInt64(reseller, "id"),
                 platform::json::getString(reseller, "Uid")};
    } catch (const std::exception&) {
        // A document without a whole reseller: the generator's one stands.
    }
    return found;
}

Response accessToken(DevService& service, const Request& request) {
    const auto body = platform::json::tryParse(request.body);
    std::optional<std::string> secretKey;
    try {
        if (body)
            secretKey = platform::json::optString(*body, "secret_key");
    } catch (const platform::json::DecodeError&) {
    }
    if (!secretKey)
        return Response::json(inventorygen::envelope(nullptr, 400, "Bad request"), 400);
    const auto& accepted = service.options().zephSecretKey;
    if (accepted.empty() || !platform::crypto::constantTimeEquals(*secretKey, accepted))
        return Response::json(inventorygen::envelope(nullptr, 5003, "Invalid secret key"), 401);
    const auto [resellerId, resellerUid] = reseller(service);
    return Response::json(
        inventorygen::envelope({{"accessToken", service.tokens().issue(inventoryTokenScope)},
                                {"resellerId", std::to_string(resellerId)},
                                {"resellerUid", resellerUid}}));
}

} // namespace

void registerZephCoreRoutes(DevService& service) {
    for (const char* base : {"/api", "/api-secondary"})
        service.addRoute({.method = "POST",
                          .path = std::string(base) + "/auth/v1/accessToken",
                          .handler = [&service](const Request& request) {
                              return accessToken(service, request);
                          }});
}

} // namespace devservice
