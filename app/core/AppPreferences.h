#pragma once

#include "app/core/AccessTokenScope.h"
#include "app/core/ConnectionContext.h"
#include "app/core/LocationServer.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/KeychainWrapper.h"

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the application remembers independently of the signed-in user. Nothing is kept in
// memory: every getter reads the user defaults database (keys "AppPreference." + name) or the
// keychain (prefix "AppPreferences"), every setter writes at once. Build one where needed; all
// instances see the same data.
class AppPreferences {
public:
    static constexpr const char* keyPrefix = "AppPreference.";
    static constexpr const char* keychainPrefix = "AppPreferences";
    // Posted by setRecommendedServer; object: the std::shared_ptr<LocationServer> stored, or
    // no object when none was.
    static constexpr const char* recommendedServerUpdatedNotification =
        "ZephRecommendedServerUpdated";

    // An update offer of the version check.
    struct UpdateAvailable {
        std::string availableVersion;
        std::string forcedTillVersion;
        std::string releaseNoteURL; // an absolute web address
        friend bool operator==(const UpdateAvailable&, const UpdateAvailable&) = default;
    };

    // The last connect request with its analytics context.
    struct LastConnection {
        SelectedInterface selectedInterface;
        ConnectVia connectVia;
        SelectedInterfaceScreen selectedInterfaceScreen;
        ConnectionInitiatedBy connectionInitiatedBy;
        std::shared_ptr<LocationServer> server; // never null in a stored record
        std::optional<std::string> nasIdentifier;
    };

    // The appearance the user chose; the stored integer is the case number.
    enum class AppearanceOption { Default = 0, Light = 1, Dark = 2 };

    explicit AppPreferences(
        platform::UserDefaults& defaults = platform::UserDefaults::standard(),
        platform::KeychainWrapper keychain = platform::KeychainWrapper(keychainPrefix));

    // Analytics properties of the last successful connection; empty when none are stored.
    platform::DefaultsDictionary analyticsConnectedProperties() const;
    void setAnalyticsConnectedProperties(const platform::DefaultsDictionary& properties) const;

    // The stored offer; without a readable one, the running short version twice and the
    // decorated live-chat page (not written back).
    UpdateAvailable updateAvailable() const;
    void setUpdateAvailable(const UpdateAvailable& offer) const;

    std::shared_ptr<LocationServer> recommendedServer() const;
    // Stores the server (none removes it), then posts recommendedServerUpdatedNotification.
    void setRecommendedServer(const std::shared_ptr<LocationServer>& server) const;

    // The bundle version text of the previous start.
    std::optional<std::string> version() const;
    void setVersion(const std::string& version) const;

    std::optional<std::string> lastFeedbackConnectionId() const;
    void setLastFeedbackConnectionId(const std::optional<std::string>& id) const;

    std::optional<std::string> onGoingConnectionId() const;
    void setOnGoingConnectionId(const std::optional<std::string>& id) const;

    // Nothing when absent or no longer readable (an unknown context text, a damaged server).
    std::optional<LastConnection> lastConnection() const;
    // Stores the record as JSON; none removes it.
    void setLastConnection(const std::optional<LastConnection>& connection) const;

    std::shared_ptr<LocationServer> serverToAddInRecent() const;
    void setServerToAddInRecent(const std::shared_ptr<LocationServer>& server) const;

    // The stored data-store version; when none (0) is stored, the bundle's, which is stored.
    std::int64_t dataStoreVersion() const;
    void setDataStoreVersion(std::int64_t version) const;

    // Any stored value other than 1 or 2 reads as Default.
    AppearanceOption appearance() const;
    void setAppearance(AppearanceOption option) const;

    std::string publicIpAddress() const;
    // The same as this process last read or wrote it, without a file access: for each tracked
    // event (UserDefaults::cachedObjectForKey).
    std::string cachedPublicIpAddress() const;
    void setPublicIpAddress(const std::string& address) const;

    // NAS identifiers left out when the user switches server ("exculded" is the stored spelling).
    std::vector<std::string> exculdedIdentifiersForSwitchServer() const;
    void setExculdedIdentifiersForSwitchServer(const std::vector<std::string>& identifiers) const;

    bool hideFromDock() const;
    void setHideFromDock(bool hide) const;

    // A switch-off of the kill switch is owed: the helper did not answer it (from the settings,
    // after a connection ended, at a quit) and has not carried it out yet. Kept for the
    // computer's user, whichever VPN account is signed in: the helper's rules are that user's.
    bool killSwitchOffPending() const;
    void setKillSwitchOffPending(bool pending) const;

    // The stored choice; without one, the bundle localisation preferred for the user's
    // languages, or "en" when there is none (not written back).
    std::string preferredLanguageCode() const;
    void setPreferredLanguageCode(const std::string& code) const;

    // The client-credential token of a token scope (or of its raw text), kept in the keychain
    // under the release code + "_API_" + scope; the empty text when there is none.
    std::string accessToken(AccessTokenScope scope) const;
    // Asks the keychain to read the access tokens ahead, off this thread.
    void prefetchAccessTokens() const;
    void setAccessToken(AccessTokenScope scope, const std::string& token) const;
    std::string accessToken(std::string_view scope) const;
    void setAccessToken(std::string_view scope, const std::string& token) const;

    static std::string key(std::string_view name) { return keyPrefix + std::string(name); }

private:
    static std::string accessTokenKey(std::string_view scope);

    platform::UserDefaults* defaults_;
    platform::KeychainWrapper keychain_;
};

// Appearance option titles: the localised texts of "appearance.system.default",
// "appearance.light" and "appearance.dark".
std::string title(AppPreferences::AppearanceOption option);
// The three titles in case order, built once per process (for the settings pop-up menu).
const std::vector<std::string>& appearanceOptionTitles();
// The option whose localised title equals `title` exactly; Default when none does.
AppPreferences::AppearanceOption appearanceOptionFromTitle(std::string_view title);

// JSON forms. UpdateAvailable: {"availableVersion", "forcedTillVersion", "releaseNoteURL"}, all
// strings, the address absolute. LastConnection: {"selectedInterface", "connectVia",
// "selectedInterfaceScreen", "connectionInitiatedBy"} as raw texts, "server" as the server's
// object and "nasIdentifier" (left out when none).
void to_json(nlohmann::json& j, const AppPreferences::UpdateAvailable& offer);
void from_json(const nlohmann::json& j, AppPreferences::UpdateAvailable& offer);
void to_json(nlohmann::json& j, const AppPreferences::LastConnection& connection);
void from_json(const nlohmann::json& j, AppPreferences::LastConnection& connection);
