#pragma once

#include "app/core/LocationServer.h"
#include "app/core/PersonalizeServer.h"
#include "app/core/RawText.h"
#include "app/core/User.h"
#include "app/core/VPNAccount.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/error/Error.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The settings and small histories of one VPN account. Every key is the signed-in VPN user name
// (read anew for each key; empty when none is stored), a full stop and the setting's name; the
// switch-account list is kept under the client identifier instead ("<clientId>.vpnAccounts").
// Nothing is kept in memory; build one where needed, all instances see the same data.
// Notifications go to the default notification centre, synchronously, without user info.
class PreservedPreferences {
public:
    // Object: the std::vector<std::shared_ptr<LocationServer>> written.
    static constexpr const char* recentsUpdatedNotification = "RecentsUpdated";
    // Object: the std::shared_ptr<LocationServer> written, or no object for none.
    static constexpr const char* dedicatedIpUpdatedNotification = "DedicatedIpUpdated";
    // Object: the new value as a bool.
    static constexpr const char* passwordChangedNotification = "PasswordChanged";
    // Object: the new value as a bool.
    static constexpr const char* automaticProtocolChangedNotification = "AutomaticProtocolChanged";
    // No object. Also posted by account switching.
    static constexpr const char* preferencesRefreshedNotification = "PreferencesRefreshed";

    // Stored as the case index; the raw text is the protocol name given to the VPN SDK.
    enum class VPNProtocol { IPSec, IKEv2, TCP, UDP };
    // Stored as the raw text; title() gives the display title.
    enum class AutoConnectVia { AutoSelect, LastConnected, Location };
    enum class UserTestGroup { GroupA, GroupB };

    // `userPreference` is the account record that clearUserPreferences reads.
    explicit PreservedPreferences(
        platform::UserDefaults& defaults = platform::UserDefaults::standard(),
        User userPreference = User());

    // Lists of rows: empty when nothing readable is stored; unreadable rows are left out.
    std::vector<std::shared_ptr<LocationServer>> recents() const;
    // Stores the list, then posts recentsUpdatedNotification with it.
    void setRecents(const std::vector<std::shared_ptr<LocationServer>>& recents) const;
    std::vector<std::shared_ptr<LocationServer>> favorites() const;
    void setFavorites(const std::vector<std::shared_ptr<LocationServer>>& favorites) const;
    std::vector<VPNAccount> vpnAccounts() const;
    void setVpnAccounts(const std::vector<VPNAccount>& accounts) const;

    // Flags marked "default on" read true, and store it, when the key is absent.
    bool allowVPNNotifications() const; // default on
    void setAllowVPNNotifications(bool value) const;
    bool enablePing() const;
    void setEnablePing(bool value) const;
    std::optional<platform::Date> pingedAt() const;
    void setPingedAt(const std::optional<platform::Date>& date) const;
    bool launchOnStartUp() const;
    void setLaunchOnStartUp(bool value) const;
    bool reconnectOnLaunch() const;
    void setReconnectOnLaunch(bool value) const;
    bool preventSleep() const;
    void setPreventSleep(bool value) const;
    bool autoConnectFromSleep() const;
    void setAutoConnectFromSleep(bool value) const;
    bool enablePersonaliseServer() const;
    void setEnablePersonaliseServer(bool value) const;
    bool automaticallyCheckForUpdate() const; // default on
    void setAutomaticallyCheckForUpdate(bool value) const;
    bool automaticProtocol() const; // default on
    // Stores the value, then posts automaticProtocolChangedNotification.
    void setAutomaticProtocol(bool value) const;
    // Any stored value outside 0 to 3 reads as IPSec.
    VPNProtocol selectedProtocol() const;
    void setSelectedProtocol(VPNProtocol protocol) const;
    // True on the first read for the account (which stores a marker), false afterwards.
    bool firstLogin() const;
    // The stored group; any other stored text (or none) draws a new group (0-49 of 0-100: A),
    // stores and returns it.
    UserTestGroup userTestGroup() const;
    bool desiredOutcomeAchieved() const;
    void setDesiredOutcomeAchieved(bool value) const;
    bool ratedOnStore() const;
    void setRatedOnStore(bool value) const;
    bool referredAFriend() const;
    void setReferredAFriend(bool value) const;
    bool autoReconnectOnConnectionDrop() const; // default on
    void setAutoReconnectOnConnectionDrop(bool value) const;
    bool onDemandRulesEnabled() const;
    std::optional<std::vector<std::string>> connectOnDemandMatchDomains() const;
    bool enableIKS() const;
    void setEnableIKS(bool value) const;
    std::shared_ptr<LocationServer> autoConnectServer() const;
    void setAutoConnectServer(const std::shared_ptr<LocationServer>& server) const;
    // An absent or unknown text reads as AutoSelect.
    AutoConnectVia autoConnectVia() const;
    void setAutoConnectVia(AutoConnectVia via) const;
    bool passwordChanged() const;
    // Stores the value; when true also removes the account record's uuid; then posts
    // passwordChangedNotification.
    void setPasswordChanged(bool value) const;
    // Nothing when absent or not an archived dictionary of verdict lists.
    std::optional<PersonalizeServers> personalizeServer() const;
    // None stores an empty dictionary.
    void setPersonalizeServer(const std::optional<PersonalizeServers>& servers) const;
    std::shared_ptr<LocationServer> dedicatedServer() const;
    // Stores the server (none removes it), then posts dedicatedIpUpdatedNotification.
    void setDedicatedServer(const std::shared_ptr<LocationServer>& server) const;
    // The last failed dedicated-IP request's error; none removes it.
    std::optional<platform::Error> dedicatedIpApiError() const;
    void setDedicatedIpApiError(const std::optional<platform::Error>& error) const;
    bool isB2C() const; // default on
    std::optional<std::string> referralLink() const;
    void setReferralLink(const std::string& link) const;
    bool connectToFallback() const; // default on
    void setConnectToFallback(bool value) const;

    // The identifiers of the liked (disliked) verdicts stored for `code`, in order, joined with
    // ","; nothing for no code, no stored verdicts or no entry for the code; the empty text when
    // the entry has none that pass.
    std::optional<std::string> likedServerIdentifiers(const std::optional<std::string>& code) const;
    std::optional<std::string>
    dislikedServerIdentifiers(const std::optional<std::string>& code) const;

    // With a VPN user name stored: removes the account's settings (the keys of
    // clearedSettingNames, among them the account list), clears the favourite mark of the
    // recommended server (which notifies) and posts preferencesRefreshedNotification. Without
    // one it does nothing.
    void clearUserPreferences() const;

    // Names of the settings clearUserPreferences removes, in order.
    static const std::vector<std::string>& clearedSettingNames();

    // The key of a setting for the current VPN user name ("vpnAccounts": for the client id).
    std::string key(std::string_view name) const;

private:
    bool flagDefaultOn(std::string_view name) const;
    bool flag(std::string_view name) const;
    void setFlag(std::string_view name, bool value) const;
    std::optional<std::string> identifiers(const std::optional<std::string>& code,
                                           bool liked) const;

    platform::UserDefaults* defaults_;
    User userPreference_;
};

template <> struct RawTexts<PreservedPreferences::VPNProtocol> {
    static constexpr std::array<std::string_view, 4> values = {"IPSEC", "IKEV", "TCP", "UDP"};
};
template <> struct RawTexts<PreservedPreferences::AutoConnectVia> {
    static constexpr std::array<std::string_view, 3> values = {"AutoSelect", "LastConnected",
                                                               "Location"};
};
template <> struct RawTexts<PreservedPreferences::UserTestGroup> {
    static constexpr std::array<std::string_view, 2> values = {"GroupA", "GroupB"};
};

// Display titles: "Recommended Location", "Recently Connected Location", "Specific Location".
std::string_view title(PreservedPreferences::AutoConnectVia via);
const std::vector<std::string>& autoConnectViaTitles();
// The case whose title equals `title` exactly; AutoSelect for any other text or none.
PreservedPreferences::AutoConnectVia
autoConnectViaFromTitle(const std::optional<std::string>& title);
