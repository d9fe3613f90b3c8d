#pragma once

#include "app/core/ActiveAddon.h"
#include "app/core/AppLink.h"
#include "app/core/RawText.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/keychain/KeychainWrapper.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// The signed-in account. Nothing is kept in memory: every getter reads the user defaults
// database (keys "UserPreferences." + name) or, for the three secrets, the keychain (prefix
// "UserPreferences", item key = application bundle identifier + "." + name); every setter
// writes at once. Build one where needed; all instances see the same data.
class User {
public:
    static constexpr const char* keyPrefix = "UserPreferences.";
    static constexpr const char* keychainPrefix = "UserPreferences";
    // Posted by setLoggedIn, for true and false alike; object: the new value as a bool.
    static constexpr const char* loggedInChangedNotification = "UserPreferences.LoggedInChanged";

    enum class Status { Active, Expired, Disabled, Unknown };
    enum class ClientType { free, paid, trial, unknown };

    // Removes plain-text passwords that an older build may have left in the defaults.
    explicit User(platform::UserDefaults& defaults = platform::UserDefaults::standard(),
                  platform::KeychainWrapper keychain = platform::KeychainWrapper(keychainPrefix));

    bool loggedIn() const;
    // Stores the flag; when true also the login time (now) and removes "user.verifiedEmail";
    // then posts loggedInChangedNotification.
    void setLoggedIn(bool loggedIn) const;
    // Whole seconds of the stored login time (1970 when absent).
    platform::Date loggedInTime() const;
    // The stored login time with its fraction of a second (1970 when absent).
    platform::Date loggedInTimeExact() const;
    // True, and written, when absent.
    bool rememberMe() const;

    std::optional<std::string> vpnUsername() const;
    void setVpnUsername(const std::optional<std::string>& name) const;
    std::optional<std::string> loginUsername() const;
    void setLoginUsername(const std::optional<std::string>& name) const;
    std::int64_t clientId() const;
    void setClientId(std::int64_t id) const;
    std::optional<std::string> uuid() const;
    void setUuid(const std::optional<std::string>& uuid) const;
    void setEmail(const std::optional<std::string>& email) const;
    // Any text other than the four raw texts reads as Unknown.
    Status status() const;
    void setStatus(Status status) const;
    void setClientType(ClientType type) const;
    std::int64_t supportTicketNo() const;
    void setSupportTicketNo(std::int64_t number) const;
    std::string billingCycle() const;
    void setBillingCycle(const std::string& cycle) const;
    void setBillingPlan(const std::string& plan) const;
    std::string paymentGateway() const;
    void setPaymentGateway(const std::string& gateway) const;
    void setRecurringGateway(bool recurring) const;
    void setAutoRecurring(std::int64_t state) const;
    std::string signUpDate() const;
    void setSignUpDate(const std::optional<std::string>& date) const;
    void setExpiryDate(const std::optional<std::string>& date) const;
    std::string expiryReason() const;
    void setExpiryReason(const std::string& reason) const;
    std::int64_t graceDaysRemaining() const;
    void setGraceDaysRemaining(std::int64_t days) const;
    bool gracePeriod() const;
    void setGracePeriod(bool gracePeriod) const;
    void setGracePeriodExpiry(const std::optional<std::string>& expiry) const;
    void setDesiredOutcomeAchieved(bool achieved) const;
    void setRenewalInvoiceGenerated(bool generated) const;
    std::string hostingId() const;
    void setHostingId(const std::string& id) const;
    // In stored order; add-ons that no longer decode are left out.
    std::vector<ActiveAddon> activeAddons() const;
    // One JSON document per add-on; none removes the key.
    void setActiveAddons(const std::optional<std::vector<ActiveAddon>>& addons) const;
    // The first read on an installation answers true and stores false.
    bool readNotificationsFromCloudCache() const;
    void setReadNotificationsFromCloudCache(bool value) const;

    // Asks the keychain to read the three secrets ahead, off this thread, so that the getters
    // find them in memory.
    void prefetchSecrets() const;

    // Secrets, in the keychain only; none deletes the item.
    std::optional<std::string> vpnPassword() const;
    void setVpnPassword(const std::optional<std::string>& password) const;
    std::optional<std::string> loginPassword() const;
    void setLoginPassword(const std::optional<std::string>& password) const;
    std::optional<std::string> cloudToken() const;
    void setCloudToken(const std::optional<std::string>& token) const;

    // The signed-in link into the member area: the page decorated by appendLinkParameters, then
    // `pathComponent` appended (when not empty), then the query items "sUsername", "uuid"
    // (without a value when none) and "token" (MD5 of the uuid followed by the API salt), then
    // one item per entry of `parameters`.
    std::string memberAreaURL(
        AppLink page, const std::optional<std::string>& username,
        const std::optional<std::string>& uuid, const std::string& pathComponent = {},
        const std::optional<std::map<std::string, std::string>>& parameters = std::nullopt) const;

    // Wipes the account at logout; the login name and password stay when rememberMe is true.
    void clearOnLogout() const;

    static std::string key(std::string_view name) { return keyPrefix + std::string(name); }
    // The key of the switch-account list of a client: "<clientId>.vpnAccounts".
    static std::string vpnAccountsKey(std::int64_t clientId);

private:
    std::optional<std::string> text(std::string_view name) const;
    void setText(std::string_view name, const std::optional<std::string>& value) const;
    std::optional<std::string> secret(std::string_view name) const;
    void setSecret(std::string_view name, const std::optional<std::string>& value) const;

    platform::UserDefaults* defaults_;
    platform::KeychainWrapper keychain_;
};

template <> struct RawTexts<User::Status> {
    static constexpr std::array<std::string_view, 4> values = {"active", "expired", "disabled",
                                                               "unknown"};
};
template <> struct RawTexts<User::ClientType> {
    static constexpr std::array<std::string_view, 4> values = {"free", "paid", "trial", "unknown"};
};
