// The JSON values of the settings stores: the input is the stored data of each structured setting
// (one value as one data item, a list as an array of data items), read through the stores, and
// the defaults database's own stored form of a value. A value that reads back can be stored and
// reads back the same.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"
#include "fuzz/support/ScratchSettings.h"

#include "app/core/ActiveAddon.h"
#include "app/core/AppPreferences.h"
#include "app/core/LocationServer.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/core/VPNAccount.h"
#include "app/locations/ZephBPC.h"
#include "platform/defaults/DefaultsCoding.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace {

using Server = ZephBPC::Server;
using ServerPtr = std::shared_ptr<Server>;

// Puts one input through every structured setting at once: the same bytes are stored under each
// key, then each setting is read by its typed getter, written back by its setter and read again.
// All stores share one scratch defaults database, so what a setter writes is what the raw writes
// of the next run must replace. The keys are learnt from the setters themselves before any input
// is stored. Comparisons go through JSON where a setting holds shared pointers.
struct Stores {
    platform::UserDefaults& defaults = fuzzsupport::scratchDefaults();
    User user{defaults};
    AppPreferences app{defaults};
    // Built over a second User on the same defaults, not over the member above; `defaults` has to
    // stay the first member because the other initialisers use it.
    PreservedPreferences preserved{defaults, User(defaults)};
};

const Stores& stores() {
    static const Stores instance;
    return instance;
}

// The keys of the settings that hold one JSON value, and of those that hold a list.
struct Keys {
    // Each of these keys gets the input bytes as a single data item.
    std::vector<std::string> values;
    // Each of these keys gets an array with the input bytes as its one element, so a key placed in
    // the wrong group would be stored in the wrong shape.
    std::vector<std::string> lists;
};

const Keys& keys() {
    // Each setter is called once with a sample value to learn its key, so no key text is repeated
    // here. Order within a group does not matter, since all its keys receive the same value.
    static const Keys found = [] {
        const auto& s = stores();
        using fuzzsupport::keyWrittenBy;
        const auto server =
            std::make_shared<Server>("1", "Fuzz", ZephBPC::ServerType::Country, "FZ");
        // Only the server is filled in; the sample serves to make the setter write.
        const AppPreferences::LastConnection connection{{}, {}, {}, {}, server, std::nullopt};
        return Keys{
            {keyWrittenBy([&] {
                 s.app.setUpdateAvailable({"1", "1", "https://example.com"});
             }),
             keyWrittenBy([&] { s.app.setLastConnection(connection); }),
             keyWrittenBy([&] { s.app.setRecommendedServer(server); }),
             keyWrittenBy([&] { s.app.setServerToAddInRecent(server); }),
             keyWrittenBy([&] { s.preserved.setDedicatedServer(server); })},
            {keyWrittenBy([&] { s.preserved.setRecents({server}); }),
             keyWrittenBy([&] { s.preserved.setFavorites({server}); }),
             keyWrittenBy([&] { s.preserved.setVpnAccounts({VPNAccount()}); }), keyWrittenBy([&] {
                 s.user.setActiveAddons(std::vector{ActiveAddon("fuzz", "Fuzz", "", "active")});
             })}};
    }();
    return found;
}

// Servers are compared by content, as comparing the pointers would compare addresses; a null
// server becomes JSON null, equal only to another null.
nlohmann::json json(const ServerPtr& server) {
    return server ? nlohmann::json(*server) : nlohmann::json();
}

nlohmann::json json(const std::vector<ServerPtr>& servers) {
    // Starting from an array makes an empty list [] rather than null. A null entry keeps its
    // place, so a list of one server and a null differs from the server alone.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& server : servers)
        list.push_back(json(server));
    return list;
}

void checkServer(const ServerPtr& read, void (AppPreferences::*set)(const ServerPtr&) const,
                 ServerPtr (AppPreferences::*get)() const) {
    // Input that gives no server is not a failure, and nothing is written back.
    if (!read)
        return;
    const auto& app = stores().app;
    (app.*set)(read);
    fuzzsupport::require(json((app.*get)()) == json(read), "a stored server reads back the same");
}

// Unlike a single server, an empty list is written back too and must read back empty.
void checkServers(const std::vector<ServerPtr>& read,
                  void (PreservedPreferences::*set)(const std::vector<ServerPtr>&) const,
                  std::vector<ServerPtr> (PreservedPreferences::*get)() const) {
    const auto& preserved = stores().preserved;
    (preserved.*set)(read);
    fuzzsupport::require(json((preserved.*get)()) == json(read),
                         "a stored server list reads back the same");
}

// Every setting read through its store, then written and read again.
void readEverySetting() {
    const auto& s = stores();
    const auto offer = s.app.updateAvailable();
    s.app.setUpdateAvailable(offer);
    fuzzsupport::require(s.app.updateAvailable() == offer, "a stored offer reads back the same");

    if (const auto connection = s.app.lastConnection()) {
        s.app.setLastConnection(connection);
        const auto again = s.app.lastConnection();
        // `again` is tested first, so a connection lost on writing fails the check instead of
        // being dereferenced.
        fuzzsupport::require(again && nlohmann::json(*again) == nlohmann::json(*connection),
                             "a stored last connection reads back the same");
    }
    checkServer(s.app.recommendedServer(), &AppPreferences::setRecommendedServer,
                &AppPreferences::recommendedServer);
    checkServer(s.app.serverToAddInRecent(), &AppPreferences::setServerToAddInRecent,
                &AppPreferences::serverToAddInRecent);
    // Written out here because checkServer takes members of AppPreferences only.
    if (const auto dedicated = s.preserved.dedicatedServer()) {
        s.preserved.setDedicatedServer(dedicated);
        fuzzsupport::require(json(s.preserved.dedicatedServer()) == json(dedicated),
                             "a stored dedicated server reads back the same");
    }
    checkServers(s.preserved.recents(), &PreservedPreferences::setRecents,
                 &PreservedPreferences::recents);
    checkServers(s.preserved.favorites(), &PreservedPreferences::setFavorites,
                 &PreservedPreferences::favorites);

    const auto accounts = s.preserved.vpnAccounts();
    s.preserved.setVpnAccounts(accounts);
    fuzzsupport::require(s.preserved.vpnAccounts() == accounts,
                         "stored VPN accounts read back the same");
    const auto addons = s.user.activeAddons();
    s.user.setActiveAddons(addons);
    fuzzsupport::require(s.user.activeAddons() == addons, "stored add-ons read back the same");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Runs the sample writes before the first input.
    keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzsupport::text(data, size);
    // Values are compared, not texts, so an input may be spelt differently from its re-encoding.
    // If the encoded form did not decode, the empty result would differ from `value` and fail.
    if (const auto value = platform::decodeDefaultsValue(std::string(text)))
        fuzzsupport::require(platform::decodeDefaultsValue(platform::encodeDefaultsValue(*value)) ==
                                 value,
                             "a stored defaults value encodes to the same value");

    const platform::Data stored(data, data + size);
    auto& defaults = stores().defaults;
    // Every key is overwritten before any is read, so values written back in an earlier run do not
    // reach this one.
    for (const auto& key : keys().values)
        defaults.set(key, stored);
    for (const auto& key : keys().lists)
        defaults.set(key, platform::DefaultsArray{stored});
    readEverySetting();
    return 0;
}
