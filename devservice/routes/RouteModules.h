#pragma once

#include <vector>

namespace devservice {

class DevService;

// The route modules every service registers, one per area of the system, each in its own file
// under routes/. To add an area, write its registration function in a new file, declare it here
// and add it to the list in RouteModules.cpp.
struct RouteModule {
    const char* name;
    void (*registerRoutes)(DevService& service);
};

const std::vector<RouteModule>& routeModules();

// Object storage below "/bpc" (stored objects, the inventory document "app.json" of any reseller
// and device, the API-URL document), and the inventory API below the two API base addresses
// "/api/" and "/api-secondary/".
void registerInventoryRoutes(DevService& service);

// "/oauth2/token": the OAuth client-credentials grant.
void registerOAuthRoutes(DevService& service);

// The token service of the inventory API below both API base addresses: an inventory access
// token for the SDK secret key (see ZephCoreRoutes.cpp for the format).
void registerZephCoreRoutes(DevService& service);

// The account gateway below "/gateway" (token-protected) and the plain account API below
// "/account" (see AccountGateway).
void registerAccountRoutes(DevService& service);

// The update packages and their signatures below "/assets/mac-2.0/packages" (see
// UpdatePackages).
void registerUpdateRoutes(DevService& service);

// The product's web pages the application shows or opens, each a small HTML page: below
// "/applinks" the FAQ, live chat, feedback (the about page's) and add-on details (naming the
// "addon" query parameter), the release notes below "/release-notes", and the help page on
// installing the kill switch's packet filter, "/kb/dl1998" (see WebPageRoutes.cpp).
void registerWebPageRoutes(DevService& service);

// "/collect/events" and "/collect/errors": the analytics and error-report collectors (a GET
// answers what they collected).
void registerCollectorRoutes(DevService& service);

// The cloud document database below "/cloud" (see CloudDocuments): session sign-in with a custom
// token, documents, and event streams of documents and collections.
void registerCloudRoutes(DevService& service);

// The scope of the tokens the inventory API accepts in "X-AccessToken" (see TokenRegistry).
inline constexpr const char* inventoryTokenScope = "inventory";

} // namespace devservice
