#pragma once

#include "app/connection/ZephControl.h"

#include <functional>
#include <memory>
#include <string_view>

// Starts the application's long-lived services, in a fixed order, when the program builds it
// (once, before any screen), and serves the status menu's actions: the update check, the
// support and FAQ pages and the logout.
class StatusMenuOptionsHandler {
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
    static Services defaultServices();

    // Runs startServices with `services`.
    explicit StatusMenuOptionsHandler(Services services = defaultServices());

    static void startServices(const Services& services);

    // A visible version check: its outcome reaches the start-up screen through the start-up
    // model.
    void checkForUpdate();
    void logout(const std::shared_ptr<ZephControl>& zeph);
};
