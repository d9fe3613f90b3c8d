#include "devservice/routes/RouteModules.h"

namespace devservice {

const std::vector<RouteModule>& routeModules() {
    static const std::vector<RouteModule> modules = {
        {"inventory", &registerInventoryRoutes},
        {"oauth", &registerOAuthRoutes},
        {"zephcore", &registerZephCoreRoutes},
    };
    return modules;
}

} // namespace devservice
