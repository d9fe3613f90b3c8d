#pragma once

#include "app/connection/Zeph.h"

#include <memory>

class Networking;

namespace zephsdk {
class ZephManager;
}

// The VPN engine's set-up, once at start-up, and the one StateListener it makes.
class ZephEngineSetup {
public:
    // Creates the engine's shared manager (the SDK secret key from the keys file, details
    // persisted, locations from the inventory library), makes the one StateListener its delegate
    // and handler, gives it the signed-in user's VPN credentials (which it forgets when the user
    // signs out), and wires the account-server client's VPN status and public-IP refresh to it.
    static void configure(const User& user);
    // The same over a given manager, without the account-server client.
    static void configure(const User& user, const std::shared_ptr<zephsdk::ZephManager>& manager);
    // Lets the account-server client ask the engine's status (no public-IP refresh while
    // connected) and refresh the public IP through the installed PublicIpRefreshing.
    static void connectNetworking(Networking& networking,
                                  std::shared_ptr<ZephManagerProtocol> manager);
    // The engine's delegate made by the last set-up; nothing before it.
    static std::shared_ptr<Zeph::StateListener> stateListener();
};
