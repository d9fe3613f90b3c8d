/*
 * Runs the supplied start-up steps one after another on the calling thread, logging the name of
 * each step that is empty.
 */
#include "app/account/ServiceStartup.h"

#include "platform/log/Log.h"

#include <string>
#include <utility>

void ServiceStartup::start(const Services& services) {
    // The row order is the start order. Rows point at the caller's functions without copying them,
    // which is enough because they are used only during this call.
    const std::pair<const char*, const std::function<void()>*> steps[] = {
        {"reachability", &services.reachability},
        {"error reporting", &services.errorReporting},
        {"analytics", &services.analytics},
        {"VPN engine", &services.vpnEngine},
        {"inventory library", &services.inventoryLibrary},
        {"cloud sync", &services.cloudSync},
    };
    for (const auto& [name, step] : steps) {
        if (*step)
            (*step)();
        else
            platform::printLine(std::string("velmora: start-up step not installed: ") + name);
    }
}
