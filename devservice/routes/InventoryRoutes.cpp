/*
 * Serves the inventory in two ways: as files of an object store and through a token-protected API.
 * The store route prefers a stored object and otherwise builds the document for the few paths it
 * knows. Both API bases share one handler, which checks the token, takes the path apart and asks
 * the inventory for the reply to an optional time stamp.
 */
#include "devservice/DevService.h"
#include "devservice/PathPattern.h"
#include "devservice/routes/RouteModules.h"

#include <charconv>

namespace devservice {

namespace {

using platform::json::Json;

std::optional<StoredObject> generatedObject(DevService& service, const std::string& path,
                                            std::chrono::system_clock::time_point started) {
    if (matchPath("/bpc/:reseller/inventory/shared/:device/v3/app.json", path))
        return StoredObject{*service.inventory().documentText(),
                            service.inventory().lastModified()};
    if (matchPath("/bpc/:reseller/config/api_urls_v3.json", path) ||
        matchPath("/bpc/config/api_urls_v3.json", path))
        return StoredObject{
            // The addresses come from the running service, so the document is built for each
            // request; its modification time is the registration time and so stays the same
            // between requests.
            platform::json::dump(inventorygen::envelope(inventorygen::apiUrlsDocument(
                service.url("/api/"), service.url("/api-secondary/")))),
            started};
    return std::nullopt;
}

Response envelopeError(std::int64_t code, const std::string& message, int status) {
    return Response::json({{"header", {{"response_code", code}, {"message", message}}}}, status);
}

Response inventoryApi(DevService& service, const Request& request) {
    if (!service.tokens().isValid(request.header("X-AccessToken"), inventoryTokenScope))
        return envelopeError(401, "Invalid access token", 401);
    // The rest of the path: "shared", the device type and, optionally, the stored time stamp.
    std::vector<std::string> parts;
    std::string_view rest = request.pathParams.at("*");
    // Cuts at each slash: "shared/mac/17" gives three parts. A slash at the end adds none, but a
    // doubled one gives an empty part.
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        parts.emplace_back(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    if (parts.size() < 2 || parts.size() > 3 || parts[0] != "shared")
        return envelopeError(404, "Unknown inventory path", 404);
    std::optional<std::int64_t> from;
    if (parts.size() == 3) {
        std::int64_t value = 0;
        const auto& text = parts[2];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The parse stops at the first character that is no digit, so the end is checked too:
        // "12x" would otherwise pass as 12. A number too large for 64 bits sets the error.
        if (error != std::errc() || end != text.data() + text.size())
            return envelopeError(400, "Bad time stamp", 400);
        from = value;
    }
    Response response;
    // With two parts `from` is still empty, which asks for the reply without a time stamp.
    response.body = *service.inventory().replyFor(from);
    return response;
}

} // namespace

void registerInventoryRoutes(DevService& service) {
    const auto started = std::chrono::system_clock::now();
    service.addRoute(
        {.method = "GET", .path = "/bpc/*", .handler = [&service, started](const Request& request) {
             // Stored objects come first, so one stored under a generated path takes the place of
             // the generated document.
             auto object = service.objects().get(request.path);
             if (!object)
                 object = generatedObject(service, request.path, started);
             if (!object)
                 return Response::text("NoSuchKey", 404);
             return objectResponse(*object);
         }});
    for (const char* base : {"/api", "/api-secondary"})
        service.addRoute({.method = "GET",
                          .path = std::string(base) + "/bpc/v3/reseller/inventory/*",
                          .handler = [&service](const Request& request) {
                              return inventoryApi(service, request);
                          }});
}

} // namespace devservice
