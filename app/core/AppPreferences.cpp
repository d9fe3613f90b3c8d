/*
 * Moves settings between typed values and two stores: the user defaults for ordinary values and
 * the keychain for access tokens. Simple values go straight through under key(name), while the
 * update offer and the last connection pass through the to_json and from_json pairs at the end,
 * which the JSON library finds by argument type. When such a from_json throws, the record counts
 * as unreadable and the getter answers as if nothing were stored. A getter and its setter are tied
 * together only by using the same key text, so the two must change together. The appearance
 * functions translate between the option, its stored number and its localised title.
 */
#include "app/core/AppPreferences.h"

#include "app/core/AppLink.h"
#include "app/core/DefaultsText.h"
#include "app/core/LinkDecoration.h"
#include "app/core/Localization.h"
#include "app/core/StoredServers.h"
#include "app/core/URLComponents.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/StoredJson.h"
#include "platform/json/Json.h"
#include "platform/notifications/NotificationCenter.h"

#include <stdexcept>

namespace json = platform::json;

namespace {

// Reads a required text and maps it to a case of E. A text that names no case throws instead of
// falling back to some default, so a record with an unknown context is rejected as a whole.
template <typename E> E requiredRawValue(const nlohmann::json& j, std::string_view key) {
    auto value = fromRawValue<E>(json::getString(j, key));
    if (!value)
        throw json::DecodeError(std::string(key), "unknown value");
    return *value;
}

} // namespace

// The defaults are held by pointer and not owned, so they must outlive this object and its copies.
AppPreferences::AppPreferences(platform::UserDefaults& defaults, platform::KeychainWrapper keychain)
    : defaults_(&defaults), keychain_(std::move(keychain)) {}

platform::DefaultsDictionary AppPreferences::analyticsConnectedProperties() const {
    return defaults_->dictionaryForKey(key("analyticsConnectedProperties"))
        .value_or(platform::DefaultsDictionary{});
}

void AppPreferences::setAnalyticsConnectedProperties(
    const platform::DefaultsDictionary& properties) const {
    defaults_->set(key("analyticsConnectedProperties"), properties);
}

AppPreferences::UpdateAvailable AppPreferences::updateAvailable() const {
    // An absent offer and one that fails to decode both fall through to the offer built below.
    if (auto stored = platform::decodable<UpdateAvailable>(*defaults_, key("updateAvailable")))
        return *stored;
    const std::string shortVersion = platform::Bundle::main()->shortVersion();
    const std::string liveChat = rawValue(AppLink::liveChat);
    // Should the link parameters not be applicable, the plain live-chat address is used, so the
    // release note address is filled either way. With a running version of 2.1, both version
    // fields read 2.1.
    return {shortVersion, shortVersion, appendLinkParameters(liveChat).value_or(liveChat)};
}

void AppPreferences::setUpdateAvailable(const UpdateAvailable& offer) const {
    // The helper takes an optional, hence the wrapping; this setter can replace an offer but not
    // remove it.
    platform::setEncodable(*defaults_, std::optional(offer), key("updateAvailable"));
}

std::shared_ptr<LocationServer> AppPreferences::recommendedServer() const {
    return decodedServer(*defaults_, key("recommendedServer"));
}

void AppPreferences::setRecommendedServer(const std::shared_ptr<LocationServer>& server) const {
    // The store is written before the notification goes out, so an observer that calls
    // recommendedServer() from its handler reads the new value.
    setEncodedServer(*defaults_, server, key("recommendedServer"));
    auto& center = platform::NotificationCenter::defaultCenter();
    // With no server the notification is posted without an object, so observers see a missing
    // object and not an object holding a null pointer.
    if (server)
        center.post(recommendedServerUpdatedNotification, server);
    else
        center.post(recommendedServerUpdatedNotification);
}

std::optional<std::string> AppPreferences::version() const {
    return defaults_->stringForKey(key("version"));
}

void AppPreferences::setVersion(const std::string& version) const {
    defaults_->set(key("version"), version);
}

std::optional<std::string> AppPreferences::lastFeedbackConnectionId() const {
    return defaults_->stringForKey(key("lastFeedbackConnectionId"));
}

void AppPreferences::setLastFeedbackConnectionId(const std::optional<std::string>& id) const {
    setOptionalText(*defaults_, key("lastFeedbackConnectionId"), id);
}

std::optional<std::string> AppPreferences::onGoingConnectionId() const {
    return defaults_->stringForKey(key("onGoingConnectionId"));
}

void AppPreferences::setOnGoingConnectionId(const std::optional<std::string>& id) const {
    setOptionalText(*defaults_, key("onGoingConnectionId"), id);
}

std::optional<AppPreferences::LastConnection> AppPreferences::lastConnection() const {
    return platform::decodable<LastConnection>(*defaults_, key("lastConnection"));
}

void AppPreferences::setLastConnection(const std::optional<LastConnection>& connection) const {
    platform::setEncodable(*defaults_, connection, key("lastConnection"));
}

std::shared_ptr<LocationServer> AppPreferences::serverToAddInRecent() const {
    return decodedServer(*defaults_, key("serverToAddInRecent"));
}

void AppPreferences::setServerToAddInRecent(const std::shared_ptr<LocationServer>& server) const {
    setEncodedServer(*defaults_, server, key("serverToAddInRecent"));
}

std::int64_t AppPreferences::dataStoreVersion() const {
    const std::int64_t stored = defaults_->integerForKey(key("dataStoreVersion"));
    const std::int64_t bundled = platform::Bundle::main()->dataStoreVersion();
    // Zero stands for "none stored", so this getter writes on first use. With a bundle version of
    // 3 and nothing stored, it stores and returns 3; a later bundle with version 4 still gets 3
    // until setDataStoreVersion is called, which lets the caller notice the difference.
    if (stored != 0)
        return stored;
    setDataStoreVersion(bundled);
    return bundled;
}

void AppPreferences::setDataStoreVersion(std::int64_t version) const {
    defaults_->set(key("dataStoreVersion"), version);
}

AppPreferences::AppearanceOption AppPreferences::appearance() const {
    // Mapping by cases instead of casting the stored number keeps the result within the three
    // options, which title() relies on when it uses the option as an array index.
    switch (defaults_->integerForKey(key("appearance"))) {
    case 1:
        return AppearanceOption::Light;
    case 2:
        return AppearanceOption::Dark;
    default:
        return AppearanceOption::Default;
    }
}

void AppPreferences::setAppearance(AppearanceOption option) const {
    defaults_->set(key("appearance"), static_cast<std::int64_t>(option));
}

std::string AppPreferences::publicIpAddress() const {
    return defaults_->stringForKey(key("publicIpAddress")).value_or("");
}

// Uses the same key as publicIpAddress(), so both name one stored value and differ only in how it
// is fetched.
std::string AppPreferences::cachedPublicIpAddress() const {
    return defaults_->cachedStringForKey(key("publicIpAddress")).value_or("");
}

void AppPreferences::setPublicIpAddress(const std::string& address) const {
    defaults_->set(key("publicIpAddress"), address);
}

std::vector<std::string> AppPreferences::exculdedIdentifiersForSwitchServer() const {
    return defaults_->stringArrayForKey(key("exculdedIdentifiersForSwitchServer"))
        .value_or(std::vector<std::string>{});
}

void AppPreferences::setExculdedIdentifiersForSwitchServer(
    const std::vector<std::string>& identifiers) const {
    platform::DefaultsArray array(identifiers.begin(), identifiers.end());
    defaults_->set(key("exculdedIdentifiersForSwitchServer"), std::move(array));
}

bool AppPreferences::hideFromDock() const {
    return defaults_->boolForKey(key("hideFromDock"));
}

void AppPreferences::setHideFromDock(bool hide) const {
    defaults_->set(key("hideFromDock"), hide);
}

bool AppPreferences::killSwitchOffPending() const {
    return defaults_->boolForKey(key("killSwitchOffPending"));
}

void AppPreferences::setKillSwitchOffPending(bool pending) const {
    // False is stored as the absence of the key, which the getter reads as false, so an entry
    // exists only while a switch-off is owed.
    if (pending)
        defaults_->set(key("killSwitchOffPending"), true);
    else
        defaults_->removeObjectForKey(key("killSwitchOffPending"));
}

std::string AppPreferences::preferredLanguageCode() const {
    // The fallback is returned without being stored, so an absent entry keeps meaning that the
    // user has made no choice.
    if (auto stored = defaults_->stringForKey(key("preferredLanguageCode")))
        return *stored;
    return Localization::shownLanguage();
}

void AppPreferences::setPreferredLanguageCode(const std::string& code) const {
    defaults_->set(key("preferredLanguageCode"), code);
}

// Both token accessors and the prefetch build their key here, so they reach the same entry. A
// release code "R" and a scope text "s" give "R_API_s"; a token saved under one release code is
// therefore not found under another.
std::string AppPreferences::accessTokenKey(std::string_view scope) {
    return platform::Bundle::main()->releaseCode() + "_API_" + std::string(scope);
}

std::string AppPreferences::accessToken(std::string_view scope) const {
    return keychain_.string(accessTokenKey(scope)).value_or("");
}

void AppPreferences::prefetchAccessTokens() const {
    // The scopes are listed by hand: one that is not named here is still readable through
    // accessToken(), but is not read ahead.
    for (auto scope :
         {AccessTokenScope::User, AccessTokenScope::Authorization, AccessTokenScope::Device})
        keychain_.prefetch(accessTokenKey(rawValue(scope)));
}

void AppPreferences::setAccessToken(std::string_view scope, const std::string& token) const {
    keychain_.set(token, accessTokenKey(scope));
}

// Goes through the raw text of the scope, so a token set by case and one set by the same text are
// the same entry.
std::string AppPreferences::accessToken(AccessTokenScope scope) const {
    return accessToken(rawValue(scope));
}

void AppPreferences::setAccessToken(AccessTokenScope scope, const std::string& token) const {
    setAccessToken(rawValue(scope), token);
}

namespace {
// Indexed by the option's number, so the order must follow the enum: Dark is 2 and picks
// "appearance.dark". A new option needs an entry here and in the list below.
constexpr const char* appearanceTitleKeys[] = {"appearance.system.default", "appearance.light",
                                               "appearance.dark"};
constexpr AppPreferences::AppearanceOption appearanceOptions[] = {
    AppPreferences::AppearanceOption::Default, AppPreferences::AppearanceOption::Light,
    AppPreferences::AppearanceOption::Dark};
} // namespace

std::string title(AppPreferences::AppearanceOption option) {
    return Localization::localizedString(appearanceTitleKeys[static_cast<std::size_t>(option)]);
}

const std::vector<std::string>& appearanceOptionTitles() {
    // Initialised on the first call, which C++ limits to one thread while others wait. The
    // returned reference stays valid afterwards, and the texts are those localised at that first
    // call.
    static const std::vector<std::string> titles = [] {
        std::vector<std::string> list;
        for (const auto option : appearanceOptions)
            list.push_back(title(option));
        return list;
    }();
    return titles;
}

AppPreferences::AppearanceOption appearanceOptionFromTitle(std::string_view text) {
    // Titles are localised anew for the comparison, and the first match in case order wins if two
    // options share a title.
    for (const auto option : appearanceOptions)
        if (title(option) == text)
            return option;
    return AppPreferences::AppearanceOption::Default;
}

// These key names must match those read by from_json below, and changing one makes offers already
// stored unreadable.
void to_json(nlohmann::json& j, const AppPreferences::UpdateAvailable& offer) {
    j = {{"availableVersion", offer.availableVersion},
         {"forcedTillVersion", offer.forcedTillVersion},
         {"releaseNoteURL", offer.releaseNoteURL}};
}

void from_json(const nlohmann::json& j, AppPreferences::UpdateAvailable& offer) {
    offer.availableVersion = json::getString(j, "availableVersion");
    offer.forcedTillVersion = json::getString(j, "forcedTillVersion");
    offer.releaseNoteURL = json::getString(j, "releaseNoteURL");
    // A text that does not parse as an address makes the whole offer undecodable, so
    // updateAvailable() answers with its built default and callers are not handed a broken link.
    if (!URLComponents::parse(offer.releaseNoteURL))
        throw json::DecodeError("releaseNoteURL", "not an absolute web address");
}

void to_json(nlohmann::json& j, const AppPreferences::LastConnection& connection) {
    // Must come before the object is built, because the list below dereferences the server
    // pointer.
    if (!connection.server)
        throw std::invalid_argument("a last connection needs its server");
    j = {{"selectedInterface", std::string(rawValue(connection.selectedInterface))},
         {"connectVia", std::string(rawValue(connection.connectVia))},
         {"selectedInterfaceScreen", std::string(rawValue(connection.selectedInterfaceScreen))},
         {"connectionInitiatedBy", std::string(rawValue(connection.connectionInitiatedBy))},
         {"server", *connection.server}};
    // The key is left out instead of being written as null; reading it back through optString then
    // gives no value.
    if (connection.nasIdentifier)
        j["nasIdentifier"] = *connection.nasIdentifier;
}

// The fields are filled in turn and the first bad one throws, so after a failure the target may be
// partly filled and must not be used.
void from_json(const nlohmann::json& j, AppPreferences::LastConnection& connection) {
    connection.selectedInterface = requiredRawValue<SelectedInterface>(j, "selectedInterface");
    connection.connectVia = requiredRawValue<ConnectVia>(j, "connectVia");
    connection.selectedInterfaceScreen =
        requiredRawValue<SelectedInterfaceScreen>(j, "selectedInterfaceScreen");
    connection.connectionInitiatedBy =
        requiredRawValue<ConnectionInitiatedBy>(j, "connectionInitiatedBy");
    // The decoded server gets an object of its own, so a successfully read record has a non-null
    // server that shares nothing with the one originally saved. A missing "server" entry throws.
    connection.server =
        std::make_shared<LocationServer>(json::require(j, "server").get<LocationServer>());
    connection.nasIdentifier = json::optString(j, "nasIdentifier");
}
