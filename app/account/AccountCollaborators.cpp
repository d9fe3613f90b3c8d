/*
 * Hands out what the account models are built from: the installed set if there is one, otherwise a
 * default set put together on each call. The installed set and the bridge recipe live in
 * function-local statics, created on first use.
 */
#include "app/account/AccountCollaborators.h"

#include "app/core/Networking.h"
#include "app/ui/settings/AlertSupport.h"

namespace {

std::optional<AccountCollaborators>& installed() {
    static std::optional<AccountCollaborators> collaborators;
    return collaborators;
}

std::function<std::shared_ptr<CountryLookup>()>& zephBPCRecipe() {
    static std::function<std::shared_ptr<CountryLookup>()> recipe;
    return recipe;
}

} // namespace

AccountCollaborators AccountCollaborators::current() {
    if (installed())
        return *installed();
    AccountCollaborators collaborators;
    collaborators.networking = Networking::shared().shared_from_this();
    collaborators.makeZeph = [] { return alertsupport::makeFacade(); };
    // The recipe is looked up when this runs, so one set after current() returned is still used;
    // with none set the result is null.
    collaborators.makeZephBPC = [] {
        return zephBPCRecipe() ? zephBPCRecipe()() : std::shared_ptr<CountryLookup>();
    };
    return collaborators;
}

void AccountCollaborators::install(std::optional<AccountCollaborators> collaborators) {
    installed() = std::move(collaborators);
}

void AccountCollaborators::setZephBPCRecipe(
    std::function<std::shared_ptr<CountryLookup>()> makeZephBPC) {
    zephBPCRecipe() = std::move(makeZephBPC);
}
