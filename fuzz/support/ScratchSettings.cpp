/*
 * Gives a target a settings database in the scratch folder and finds out which key a piece of code
 * writes. The first scratchDefaults call redirects the environment and the keychain before it
 * opens the database; later calls return the same object.
 */
#include "fuzz/support/ScratchSettings.h"

#include "fuzz/support/ScratchDirectory.h"
#include "platform/keychain/KeychainWrapper.h"
#include "platform/keychain/SecretStore.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fuzzsupport {

namespace {

platform::UserDefaults& makeDefaults() {
    // Code that reaches the application's own settings by itself (a link's decoration, the
    // language shown) finds them in the scratch folder too, never in the user's home.
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_CACHE_HOME", "cache"}})
        ::setenv(variable, (scratchDirectory() / folder).c_str(), 1);
    platform::KeychainWrapper::setDefaultStore(std::make_shared<platform::InMemorySecretStore>());
    // Constructed after scratchDirectory has registered its exit handler, so at exit the database
    // is destroyed before its folder is removed.
    static platform::UserDefaults defaults(scratchDirectory() / "defaults.sqlite");
    return defaults;
}

} // namespace

platform::UserDefaults& scratchDefaults() {
    static platform::UserDefaults& defaults = makeDefaults();
    return defaults;
}

std::string keyWrittenBy(const std::function<void()>& write) {
    auto before = scratchDefaults().allKeys();
    write();
    auto after = scratchDefaults().allKeys();
    // set_difference needs both lists sorted.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(added));
    // Overwriting a stored key adds none and throws. With a, b before and a, b, c after, c is
    // returned.
    if (added.size() != 1)
        throw std::logic_error("a settings write added " + std::to_string(added.size()) + " keys");
    return added.front();
}

} // namespace fuzzsupport
