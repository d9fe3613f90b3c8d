#include "app/connection/FirewallManagerProtocol.h"

#include "app/connection/HelperFirewallManager.h"
#include "app/core/InstalledInstance.h"
#include "frameworks/ZephHelperFramework/FirewallManager.h"

namespace {
InstalledInstance<FirewallManagerProtocol> current([] {
    return std::make_shared<HelperFirewallManager>(zephhelper::FirewallManager::shared());
});
} // namespace

std::shared_ptr<FirewallManagerProtocol> FirewallManagerProtocol::shared() {
    return current.get();
}

void FirewallManagerProtocol::install(std::shared_ptr<FirewallManagerProtocol> manager) {
    current.install(std::move(manager));
}
