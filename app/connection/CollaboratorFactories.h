#pragma once

#include "app/core/EventTracker.h"

#include <functional>
#include <memory>
#include <optional>

class CountryLookup;
class Networking;
class NetworkingProtocol;
class Zeph;
class ZephBPC;
class ZephBPCManagerProtocol;
class ZephControl;
class ZephManagerProtocol;

// The process-wide services the collaborator recipes hand out: the VPN engine's shared manager,
// the inventory library's shared manager and the account-server client. The program's own
// unless a set is installed (tests). The recipes below are the one way models and screens reach
// the VPN facade and the inventory bridge.
struct SharedCollaborators {
    std::shared_ptr<ZephManagerProtocol> zephManager; // nothing before the engine is set up
    // Without the library started, the bridge's queries find nothing.
    std::shared_ptr<ZephBPCManagerProtocol> zephBPCManager;
    std::shared_ptr<NetworkingProtocol> networking;
    // Tests: a facade and a country lookup in place of those built over the managers, and the
    // account screens' client in place of Networking::shared().
    std::function<std::shared_ptr<ZephControl>()> facade{};
    std::function<std::shared_ptr<CountryLookup>()> countryLookup{};
    std::shared_ptr<Networking> accountServer{};

    // The installed set, or the engine's and the library's shared managers and
    // Networking::shared() (only while the engine is set up).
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
// The facade as the alerts and the account screens talk to it: makeZeph() unless a test
// facade is installed.
std::shared_ptr<ZephControl> makeFacade();
// The bridge's country lookup, as the sign-in and start-up models use it.
std::shared_ptr<CountryLookup> makeCountryLookup();
// The account-server client of the account screens: Networking::shared() unless a test set one.
std::shared_ptr<Networking> accountServer();
