#pragma once

#include <functional>

// Starts the application's long-lived services once, in a fixed order, before any screen. The
// program supplies the steps; a step it leaves out is skipped and said so in the log.
class ServiceStartup {
public:
    // The six services, started in this order.
    struct Services {
        std::function<void()> reachability;     // the API client's reachability listener
        std::function<void()> errorReporting;   // with the signed-in user, if any
        std::function<void()> analytics;        // the build channel's token, 60 s flushes
        std::function<void()> vpnEngine;        // the engine, with the stored credentials
        std::function<void()> inventoryLibrary; // with the SDK secret key
        std::function<void()> cloudSync;
    };

    static void start(const Services& services);
};
