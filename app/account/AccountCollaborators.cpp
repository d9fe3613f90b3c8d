#include "app/account/AccountCollaborators.h"

#include "app/core/Networking.h"

namespace {

std::optional<AccountCollaborators>& installed() {
    static std::optional<AccountCollaborators> collaborators;
    return collaborators;
}

AccountCollaborators& programRecipes() {
    static AccountCollaborators recipes;
    return recipes;
}

} // namespace

AccountCollaborators AccountCollaborators::current() {
    if (installed())
        return *installed();
    AccountCollaborators collaborators = programRecipes();
    collaborators.networking = Networking::shared().shared_from_this();
    if (!collaborators.makeZeph)
        collaborators.makeZeph = [] { return std::shared_ptr<ZephControl>(); };
    if (!collaborators.makeZephBPC)
        collaborators.makeZephBPC = [] { return std::shared_ptr<CountryLookup>(); };
    return collaborators;
}

void AccountCollaborators::install(std::optional<AccountCollaborators> collaborators) {
    installed() = std::move(collaborators);
}

void AccountCollaborators::setProgramRecipes(
    std::function<std::shared_ptr<ZephControl>()> makeZeph,
    std::function<std::shared_ptr<CountryLookup>()> makeZephBPC) {
    programRecipes().makeZeph = std::move(makeZeph);
    programRecipes().makeZephBPC = std::move(makeZephBPC);
}
