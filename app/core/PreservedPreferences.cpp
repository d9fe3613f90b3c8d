/*
 * Reads and writes one user's settings in a defaults store, under keys built anew from the stored
 * account, so after a change of user the same object works on the new user's settings. Plain flags
 * go through three small helpers, servers through shared encoding functions, and verdicts and
 * errors through tagged JSON archives that are read back whole or not at all. Setters that post a
 * notification store first, so an observer that reads the setting finds the new value. The setters
 * are const because they change the store and not the object.
 */
#include "app/core/PreservedPreferences.h"

#include "app/core/AppPreferences.h"
#include "app/core/KeyedArchive.h"
#include "app/core/LocationUpdates.h"
#include "app/core/StoredServers.h"
#include "platform/crypto/Crypto.h"
#include "platform/defaults/StoredJson.h"
#include "platform/json/Json.h"
#include "platform/notifications/NotificationCenter.h"

namespace {

using Json = nlohmann::json;

platform::NotificationCenter& center() {
    return platform::NotificationCenter::defaultCenter();
}

// Calls itself for the underlying error, so a chain of causes becomes nested objects: A caused by
// B gives A's object with B's inside it. The innermost error has no "underlying" key, which is
// where unarchivedError stops.
Json archivedError(const platform::Error& error) {
    Json object = {{"$class", "Error"},
                   {"domain", error.domain},
                   {"code", error.code},
                   {"message", error.message}};
    if (error.underlying)
        object["underlying"] = archivedError(*error.underlying);
    return object;
}

std::optional<platform::Error> unarchivedError(const Json& object) {
    namespace json = platform::json;
    if (!KeyedArchive::isObjectOfClass(object, "Error"))
        return std::nullopt;
    try {
        platform::Error error(json::getString(object, "domain"), json::getInt64(object, "code"),
                              json::getString(object, "message"));
        // The object is const, and there nlohmann's operator[] requires the key to exist, so this
        // check has to come before the lookup.
        if (json::has(object, "underlying")) {
            auto underlying = unarchivedError(object["underlying"]);
            // A damaged cause makes the whole error nothing, rather than returning an error that
            // has silently lost its cause. Since each level does the same, damage at any depth
            // reaches the outermost call.
            if (!underlying)
                return std::nullopt;
            error.underlying = std::make_shared<const platform::Error>(std::move(*underlying));
        }
        return error;
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

// Just the address of the store is kept, so the store must outlive this object and its copies,
// which share it. The account record passed in tells clearUserPreferences whether there is a user;
// the keys come from a fresh record instead.
PreservedPreferences::PreservedPreferences(platform::UserDefaults& defaults, User userPreference)
    : defaults_(&defaults), userPreference_(std::move(userPreference)) {}

// For the user name ann, "enablePing" becomes "ann.enablePing"; without a user name it becomes
// ".enablePing", so settings written while there is none share one set of keys. The VPN accounts
// go by client id instead. Changing a name passed here orphans the values already stored under it,
// and its entry in clearedSettingNames has to change too.
std::string PreservedPreferences::key(std::string_view name) const {
    // The user name (or client id) is read anew for every key, through a fresh account record.
    const User user(*defaults_);
    if (name == "vpnAccounts")
        return User::vpnAccountsKey(user.clientId());
    return user.vpnUsername().value_or("") + "." + std::string(name);
}

bool PreservedPreferences::flag(std::string_view name) const {
    return defaults_->boolForKey(key(name));
}

void PreservedPreferences::setFlag(std::string_view name, bool value) const {
    defaults_->set(key(name), value);
}

// Reading can write: when nothing is stored, true is stored first and then read back. The test is
// for presence, because a plain Boolean read could not tell a missing value from a stored false,
// which must stay false. Once a user's flag has been read, changing the default here no longer
// affects that user.
bool PreservedPreferences::flagDefaultOn(std::string_view name) const {
    if (!defaults_->objectForKey(key(name)))
        defaults_->set(key(name), true);
    return defaults_->boolForKey(key(name));
}

std::vector<std::shared_ptr<LocationServer>> PreservedPreferences::recents() const {
    return decodedServers(*defaults_, key("recents"));
}

void PreservedPreferences::setRecents(
    const std::vector<std::shared_ptr<LocationServer>>& recents) const {
    setEncodedServers(*defaults_, recents, key("recents"));
    center().post(recentsUpdatedNotification, recents);
}

std::vector<std::shared_ptr<LocationServer>> PreservedPreferences::favorites() const {
    return decodedServers(*defaults_, key("favorites"));
}

void PreservedPreferences::setFavorites(
    const std::vector<std::shared_ptr<LocationServer>>& favorites) const {
    setEncodedServers(*defaults_, favorites, key("favorites"));
}

// When the helper yields nothing the result is an empty list, so callers cannot tell accounts that
// were never stored from a stored empty list.
std::vector<VPNAccount> PreservedPreferences::vpnAccounts() const {
    return platform::decodedArray<VPNAccount>(*defaults_, key("vpnAccounts"))
        .value_or(std::vector<VPNAccount>{});
}

void PreservedPreferences::setVpnAccounts(const std::vector<VPNAccount>& accounts) const {
    platform::setEncodedArray(*defaults_, std::optional(accounts), key("vpnAccounts"));
}

bool PreservedPreferences::allowVPNNotifications() const {
    return flagDefaultOn("allowVPNNotifications");
}
void PreservedPreferences::setAllowVPNNotifications(bool value) const {
    setFlag("allowVPNNotifications", value);
}

bool PreservedPreferences::enablePing() const {
    return flag("enablePing");
}
void PreservedPreferences::setEnablePing(bool value) const {
    setFlag("enablePing", value);
}

std::optional<platform::Date> PreservedPreferences::pingedAt() const {
    return defaults_->dateForKey(key("pingedAt"));
}
void PreservedPreferences::setPingedAt(const std::optional<platform::Date>& date) const {
    // "Never pinged" is kept as a missing key, so passing nothing has to remove the old date;
    // otherwise pingedAt would go on returning it.
    if (date)
        defaults_->set(key("pingedAt"), *date);
    else
        defaults_->removeObjectForKey(key("pingedAt"));
}

bool PreservedPreferences::launchOnStartUp() const {
    return flag("launchOnStartUp");
}
void PreservedPreferences::setLaunchOnStartUp(bool value) const {
    setFlag("launchOnStartUp", value);
}

bool PreservedPreferences::reconnectOnLaunch() const {
    return flag("reconnectOnLaunch");
}
void PreservedPreferences::setReconnectOnLaunch(bool value) const {
    setFlag("reconnectOnLaunch", value);
}

bool PreservedPreferences::preventSleep() const {
    return flag("preventSleep");
}
void PreservedPreferences::setPreventSleep(bool value) const {
    setFlag("preventSleep", value);
}

bool PreservedPreferences::autoConnectFromSleep() const {
    return flag("autoConnectFromSleep");
}
void PreservedPreferences::setAutoConnectFromSleep(bool value) const {
    setFlag("autoConnectFromSleep", value);
}

bool PreservedPreferences::enablePersonaliseServer() const {
    return flag("enablePersonaliseServer");
}
void PreservedPreferences::setEnablePersonaliseServer(bool value) const {
    setFlag("enablePersonaliseServer", value);
}

bool PreservedPreferences::automaticallyCheckForUpdate() const {
    return flagDefaultOn("automaticallyCheckForUpdate");
}
void PreservedPreferences::setAutomaticallyCheckForUpdate(bool value) const {
    setFlag("automaticallyCheckForUpdate", value);
}

bool PreservedPreferences::automaticProtocol() const {
    return flagDefaultOn("automaticProtocol");
}
void PreservedPreferences::setAutomaticProtocol(bool value) const {
    setFlag("automaticProtocol", value);
    center().post(automaticProtocolChangedNotification, value);
}

PreservedPreferences::VPNProtocol PreservedPreferences::selectedProtocol() const {
    const std::int64_t stored = defaults_->integerForKey(key("selectedProtocol"));
    // The number comes from the store and may be one that no protocol has, so the range is checked
    // before the cast: 3 is cast, while 4 or -1 gives IPSec. A protocol added with the value 4
    // would read back as IPSec until this limit is raised.
    if (stored < 0 || stored > 3)
        return VPNProtocol::IPSec;
    return static_cast<VPNProtocol>(stored);
}
void PreservedPreferences::setSelectedProtocol(VPNProtocol protocol) const {
    defaults_->set(key("selectedProtocol"), static_cast<std::int64_t>(protocol));
}

// Asking uses up the answer: the call that finds no text under the key writes the marker and
// returns true, so call it once per login and keep the result. What the text says is not looked
// at. The name is not among the cleared settings, so clearing the preferences does not bring the
// first login back.
bool PreservedPreferences::firstLogin() const {
    if (defaults_->stringForKey(key("firstLogin")))
        return false;
    defaults_->set(key("firstLogin"), "FALSE");
    return true;
}

PreservedPreferences::UserTestGroup PreservedPreferences::userTestGroup() const {
    const std::string stored = defaults_->stringForKey(key("userTestGroup")).value_or("");
    // Text that names no known group is treated like none: a new group is drawn and overwrites it.
    if (auto group = fromRawValue<UserTestGroup>(stored))
        return *group;
    // A draw of 49 gives GroupA and 50 gives GroupB. The result is stored at once, so that later
    // reads return the same group instead of drawing again.
    const auto group = platform::crypto::randomInteger(0, 100) < 50 ? UserTestGroup::GroupA
                                                                    : UserTestGroup::GroupB;
    defaults_->set(key("userTestGroup"), std::string(rawValue(group)));
    return group;
}

bool PreservedPreferences::desiredOutcomeAchieved() const {
    return flag("desiredOutcomeAchieved");
}
void PreservedPreferences::setDesiredOutcomeAchieved(bool value) const {
    setFlag("desiredOutcomeAchieved", value);
}

bool PreservedPreferences::ratedOnStore() const {
    return flag("ratedOnStore");
}
void PreservedPreferences::setRatedOnStore(bool value) const {
    setFlag("ratedOnStore", value);
}

bool PreservedPreferences::referredAFriend() const {
    return flag("referredAFriend");
}
void PreservedPreferences::setReferredAFriend(bool value) const {
    setFlag("referredAFriend", value);
}

bool PreservedPreferences::autoReconnectOnConnectionDrop() const {
    return flagDefaultOn("autoReconnectOnConnectionDrop");
}
void PreservedPreferences::setAutoReconnectOnConnectionDrop(bool value) const {
    setFlag("autoReconnectOnConnectionDrop", value);
}

bool PreservedPreferences::onDemandRulesEnabled() const {
    return flag("onDemandRulesEnabled");
}

std::optional<std::vector<std::string>> PreservedPreferences::connectOnDemandMatchDomains() const {
    return defaults_->stringArrayForKey(key("connectOnDemandMatchDomains"));
}

bool PreservedPreferences::enableIKS() const {
    return flag("enableIKS");
}
void PreservedPreferences::setEnableIKS(bool value) const {
    setFlag("enableIKS", value);
}

std::shared_ptr<LocationServer> PreservedPreferences::autoConnectServer() const {
    return decodedServer(*defaults_, key("autoConnectServer"));
}
void PreservedPreferences::setAutoConnectServer(
    const std::shared_ptr<LocationServer>& server) const {
    setEncodedServer(*defaults_, server, key("autoConnectServer"));
}

PreservedPreferences::AutoConnectVia PreservedPreferences::autoConnectVia() const {
    const auto stored = defaults_->stringForKey(key("autoConnectVia"));
    // Both a missing value and text that matches no choice fall back to AutoSelect, and the stored
    // text is left as it is.
    return stored ? fromRawValue<AutoConnectVia>(*stored).value_or(AutoConnectVia::AutoSelect)
                  : AutoConnectVia::AutoSelect;
}
void PreservedPreferences::setAutoConnectVia(AutoConnectVia via) const {
    defaults_->set(key("autoConnectVia"), std::string(rawValue(via)));
}

bool PreservedPreferences::passwordChanged() const {
    return flag("passwordChanged");
}
void PreservedPreferences::setPasswordChanged(bool value) const {
    setFlag("passwordChanged", value);
    // A changed password also drops the stored UUID, through a fresh account record on the same
    // store. Setting the flag back to false leaves the UUID alone. The notification goes out in
    // both cases, after the UUID is gone.
    if (value)
        User(*defaults_).setUuid(std::nullopt);
    center().post(passwordChangedNotification, value);
}

// Checks the archive level by level: a "Dictionary" root, an "entries" object, an array per
// location code, then a valid verdict per element. The first mismatch makes the whole result
// nothing, so one bad verdict under one location hides the verdicts of the others as well.
std::optional<PersonalizeServers> PreservedPreferences::personalizeServer() const {
    const auto data = defaults_->dataForKey(key("personalizeServer"));
    if (!data)
        return std::nullopt;
    const auto root = KeyedArchive::unarchivedRoot(*data);
    if (!root || !KeyedArchive::isObjectOfClass(*root, "Dictionary"))
        return std::nullopt;
    const auto entries = root->find("entries");
    if (entries == root->end() || !entries->is_object())
        return std::nullopt;
    PersonalizeServers servers;
    for (const auto& [code, list] : entries->items()) {
        if (!list.is_array())
            return std::nullopt;
        // The entry is made before the list is walked, so a location with an empty list stays in
        // the map and is not mistaken for an unknown one.
        auto& verdicts = servers[code];
        for (const auto& object : list) {
            auto verdict = PersonalizeServer::unarchived(object);
            if (!verdict)
                return std::nullopt;
            verdicts.push_back(std::move(*verdict));
        }
    }
    return servers;
}

// Passing nothing does not remove the key: it stores a dictionary without entries, which
// personalizeServer then returns as an empty map and not as nothing. The class names and the
// "entries" key must stay in step with that reader.
void PreservedPreferences::setPersonalizeServer(
    const std::optional<PersonalizeServers>& servers) const {
    Json entries = Json::object();
    if (servers) {
        for (const auto& [code, verdicts] : *servers) {
            Json list = Json::array();
            for (const auto& verdict : verdicts)
                list.push_back(verdict.archived());
            entries[code] = std::move(list);
        }
    }
    const Json root = {{"$class", "Dictionary"}, {"entries", std::move(entries)}};
    defaults_->set(key("personalizeServer"), KeyedArchive::archivedData(root));
}

std::shared_ptr<LocationServer> PreservedPreferences::dedicatedServer() const {
    return decodedServer(*defaults_, key("dedicatedServer"));
}
void PreservedPreferences::setDedicatedServer(const std::shared_ptr<LocationServer>& server) const {
    setEncodedServer(*defaults_, server, key("dedicatedServer"));
    // Observers can tell the two cases apart by the payload: a new server is sent along, while a
    // removed one is announced without any object.
    if (server)
        center().post(dedicatedIpUpdatedNotification, server);
    else
        center().post(dedicatedIpUpdatedNotification);
}

std::optional<platform::Error> PreservedPreferences::dedicatedIpApiError() const {
    const auto data = defaults_->dataForKey(key("dedicatedIpApiError"));
    if (!data)
        return std::nullopt;
    const auto root = KeyedArchive::unarchivedRoot(*data);
    // An archive that cannot be read and a root that is not a valid error both look like no stored
    // error to the caller.
    return root ? unarchivedError(*root) : std::nullopt;
}
void PreservedPreferences::setDedicatedIpApiError(
    const std::optional<platform::Error>& error) const {
    if (error)
        defaults_->set(key("dedicatedIpApiError"),
                       KeyedArchive::archivedData(archivedError(*error)));
    else
        defaults_->removeObjectForKey(key("dedicatedIpApiError"));
}

// A user with nothing stored counts as B2C, and the first read stores that answer.
bool PreservedPreferences::isB2C() const {
    return flagDefaultOn("isB2C");
}

std::optional<std::string> PreservedPreferences::referralLink() const {
    return defaults_->stringForKey(key("referralLink"));
}
void PreservedPreferences::setReferralLink(const std::string& link) const {
    defaults_->set(key("referralLink"), link);
}

bool PreservedPreferences::connectToFallback() const {
    return flagDefaultOn("connectToFallback");
}
void PreservedPreferences::setConnectToFallback(bool value) const {
    setFlag("connectToFallback", value);
}

// Nothing and an empty string mean different things here. Nothing is returned when there is no
// code, no readable verdicts or no entry for the code; an empty string means that the location has
// an entry but no verdict of the wanted kind. With a liked, b disliked and c liked, asking for
// liked gives "a,c" and for disliked "b".
std::optional<std::string> PreservedPreferences::identifiers(const std::optional<std::string>& code,
                                                             bool liked) const {
    if (!code)
        return std::nullopt;
    const auto servers = personalizeServer();
    if (!servers || servers->empty())
        return std::nullopt;
    const auto entry = servers->find(*code);
    if (entry == servers->end())
        return std::nullopt;
    std::string joined;
    for (const auto& verdict : entry->second) {
        if (verdict.liked != liked)
            continue;
        // The comma goes in before each identifier but the first, so skipped verdicts leave no
        // stray separators. The order is that of the stored list.
        if (!joined.empty())
            joined += ',';
        joined += verdict.identifier;
    }
    return joined;
}

std::optional<std::string>
PreservedPreferences::likedServerIdentifiers(const std::optional<std::string>& code) const {
    return identifiers(code, true);
}

std::optional<std::string>
PreservedPreferences::dislikedServerIdentifiers(const std::optional<std::string>& code) const {
    return identifiers(code, false);
}

// These are bare names, which clearUserPreferences passes through key(). A new per-user setting
// survives clearing unless it is added here; firstLogin and userTestGroup are examples that do
// survive.
const std::vector<std::string>& PreservedPreferences::clearedSettingNames() {
    static const std::vector<std::string> names = {"recents",
                                                   "favorites",
                                                   "allowVPNNotifications",
                                                   "connectedServer",
                                                   "launchOnStartUp",
                                                   "reconnectOnLaunch",
                                                   "autoReconnectOnConnectionDrop",
                                                   "onDemandRulesEnabled",
                                                   "connectOnDemandMatchDomains",
                                                   "preventSleep",
                                                   "autoConnectFromSleep",
                                                   "automaticallyCheckForUpdate",
                                                   "enablePing",
                                                   "autoConnectServer",
                                                   "autoConnectVia",
                                                   "automaticProtocol",
                                                   "enablePersonaliseServer",
                                                   "personalizeServer",
                                                   "enableIKS",
                                                   "connectToFallback",
                                                   "vpnAccounts"};
    return names;
}

void PreservedPreferences::clearUserPreferences() const {
    // Without a user name the keys would start with a bare dot and belong to no user, so nothing
    // is removed and no notification is posted.
    if (!userPreference_.vpnUsername())
        return;
    // The favourites, the recents and the recommended server change as one location update.
    LocationUpdates::perform([&] {
        // Removing the keys, instead of writing values, lets each getter fall back to its own
        // default: automaticProtocol reads as true again and autoConnectVia as AutoSelect.
        for (const auto& name : clearedSettingNames())
            defaults_->removeObjectForKey(key(name));

        const AppPreferences appPreferences(*defaults_);
        auto recommended = appPreferences.recommendedServer();
        // The recommended server is stored apart from the favourites and carries its own favourite
        // mark, which would outlast the list removed above. It is therefore unmarked and written
        // back.
        if (recommended)
            recommended->favorite = false;
        appPreferences.setRecommendedServer(recommended);
    });

    // Posted after the location update, so that observers reload once the removals and the
    // recommended server are both done.
    center().post(preferencesRefreshedNotification);
}

std::string_view title(PreservedPreferences::AutoConnectVia via) {
    // Indexed by the enum's numeric value, so the order here must follow the enum, and a choice
    // added there needs a title here; a value above 2 would read past the end.
    static constexpr std::string_view titles[] = {
        "Recommended Location", "Recently Connected Location", "Specific Location"};
    return titles[static_cast<std::size_t>(via)];
}

const std::vector<std::string>& autoConnectViaTitles() {
    // Built from title() so that a text picked from this list is one that autoConnectViaFromTitle
    // recognises. The strings are made on the first call and shared by reference afterwards.
    static const std::vector<std::string> titles = {
        std::string(title(PreservedPreferences::AutoConnectVia::AutoSelect)),
        std::string(title(PreservedPreferences::AutoConnectVia::LastConnected)),
        std::string(title(PreservedPreferences::AutoConnectVia::Location))};
    return titles;
}

PreservedPreferences::AutoConnectVia
autoConnectViaFromTitle(const std::optional<std::string>& text) {
    using Via = PreservedPreferences::AutoConnectVia;
    // The comparison is exact, including case: "Specific Location" gives Location, while "specific
    // location", unknown text or no text ends up as AutoSelect. A choice left out of this list
    // could not be found by its title.
    for (const Via via : {Via::AutoSelect, Via::LastConnected, Via::Location})
        if (text && title(via) == *text)
            return via;
    return Via::AutoSelect;
}
