#pragma once

#include "app/core/EventTracker.h"

#include <memory>
#include <optional>

class NetworkingProtocol;
class Zeph;
class ZephBPC;
class ZephManagerProtocol;

namespace zephbpc {
class ZephBPCManager;
}

// The process-wide services the collaborator recipes hand out: the VPN engine's shared manager,
// the inventory library's shared manager and the account-server client. The program's own
// unless a set is installed (tests).
struct SharedCollaborators {
    std::shared_ptr<ZephManagerProtocol> zephManager;        // nothing before the engine is set up
    std::shared_ptr<zephbpc::ZephBPCManager> zephBPCManager; // nothing before the library starts
    std::shared_ptr<NetworkingProtocol> networking;

    // The installed set, or the engine's and the library's shared managers and
    // Networking::shared().
    static SharedCollaborators current();
    // Nothing goes back to the program's own.
    static void install(std::optional<SharedCollaborators> collaborators);
};

// The recipes by which every model and screen builds its collaborators. Each call makes new
// objects over fresh stores, which all see the same stored data.
EventTracker makeEventTracker();
// Nothing while the inventory library has not started.
std::shared_ptr<ZephBPC> makeZephBPC();
// Nothing while the VPN engine has not been set up; without the inventory library the facade
// has no bridge, and its country and city requests fail.
std::shared_ptr<Zeph> makeZeph();
