#pragma once

#include "app/core/EventTracker.h"

#include <memory>
#include <optional>

class NetworkingProtocol;
class Zeph;
class ZephBPC;
class ZephBPCManagerProtocol;
class ZephManagerProtocol;

// The process-wide services the collaborator recipes hand out: the VPN engine's shared manager,
// the inventory library's shared manager and the account-server client. The program's own
// unless a set is installed (tests).
struct SharedCollaborators {
    std::shared_ptr<ZephManagerProtocol> zephManager; // nothing before the engine is set up
    // Without the library started, the bridge's queries find nothing.
    std::shared_ptr<ZephBPCManagerProtocol> zephBPCManager;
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
std::shared_ptr<ZephBPC> makeZephBPC();
// Nothing while the VPN engine has not been set up.
std::shared_ptr<Zeph> makeZeph();
