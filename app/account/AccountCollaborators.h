#pragma once

#include <functional>
#include <memory>
#include <optional>

class CountryLookup;
class Networking;
class ZephControl;

// What the account screens build their models from: the account-server client, the VPN facade
// recipe and the inventory bridge recipe. The program's own unless a set is installed (tests).
// Main queue only.
struct AccountCollaborators {
    std::shared_ptr<Networking> networking;
    // Nothing while the VPN engine has not been set up.
    std::function<std::shared_ptr<ZephControl>()> makeZeph;
    // Nothing while the inventory library has not started.
    std::function<std::shared_ptr<CountryLookup>()> makeZephBPC;

    // The installed set, or Networking::shared(), the facade recipe the alerts use
    // (alertsupport::makeFacade) and the bridge recipe set with setZephBPCRecipe.
    static AccountCollaborators current();
    // Nothing goes back to the program's own.
    static void install(std::optional<AccountCollaborators> collaborators);
    static void setZephBPCRecipe(std::function<std::shared_ptr<CountryLookup>()> makeZephBPC);
};
