/*
 * Holds the table of route modules, built on the first call and then shared, so the returned
 * reference stays valid until the program's static objects are destroyed.
 */
#include "devservice/routes/RouteModules.h"

namespace devservice {

const std::vector<RouteModule>& routeModules() {
    static const std::vector<RouteModule> modules = {
        {"inventory", &registerInventoryRoutes},  {"oauth", &registerOAuthRoutes},
        {"zephcore", &registerZephCoreRoutes},    {"account", &registerAccountRoutes},
        {"collectors", &registerCollectorRoutes}, {"cloud", &registerCloudRoutes},
        {"updates", &registerUpdateRoutes},       {"webpages", &registerWebPageRoutes},
    };
    return modules;
}

} // namespace devservice
