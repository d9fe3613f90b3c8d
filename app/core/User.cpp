/*
 * Keeps the signed-in account in two stores: ordinary fields go to the user defaults, while the
 * two passwords and the cloud token go to the keychain. The accessors read and write the stores
 * directly, which is why even the setters are const. Logging in or out goes through setLoggedIn,
 * which records the state and then posts a notification; clearOnLogout resets the account around
 * that call. memberAreaURL builds web links from values its caller passes in, not from the stored
 * ones.
 */
#include "app/core/User.h"

#include "app/core/DefaultsText.h"
#include "app/core/LinkDecoration.h"
#include "app/core/StringHelpers.h"
#include "app/core/URLComponents.h"
#include "frameworks/VelmoraKeys/VelmoraKeys.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/StoredJson.h"
#include "platform/notifications/NotificationCenter.h"

#include <chrono>
#include <cmath>

// Holds the defaults by pointer without owning them, so they must outlive this object. Passwords
// belong in the keychain, so values found in the defaults under the two password names are removed
// each time a User is made.
User::User(platform::UserDefaults& defaults, platform::KeychainWrapper keychain)
    : defaults_(&defaults), keychain_(std::move(keychain)) {
    for (const char* name : {"vpnPassword", "loginPassword"})
        if (defaults_->objectForKey(key(name)))
            defaults_->removeObjectForKey(key(name));
}

// Client 42 gets "42.vpnAccounts", so each client id has its own entry.
std::string User::vpnAccountsKey(std::int64_t clientId) {
    return std::to_string(clientId) + ".vpnAccounts";
}

std::optional<std::string> User::text(std::string_view name) const {
    return defaults_->stringForKey(key(name));
}

void User::setText(std::string_view name, const std::optional<std::string>& value) const {
    setOptionalText(*defaults_, key(name), value);
}

// The item names must be built exactly as in secret and setSecret, or the prefetch would ask for
// items that are never read.
void User::prefetchSecrets() const {
    for (const char* name : {"vpnPassword", "loginPassword", "firestoreToken"})
        keychain_.prefetch(platform::Bundle::main()->applicationBundleIdentifier() + "." + name);
}

std::optional<std::string> User::secret(std::string_view name) const {
    return keychain_.string(platform::Bundle::main()->applicationBundleIdentifier() + "." +
                            std::string(name));
}

void User::setSecret(std::string_view name, const std::optional<std::string>& value) const {
    const std::string item =
        platform::Bundle::main()->applicationBundleIdentifier() + "." + std::string(name);
    // No value deletes the item, whereas an empty text is stored as a value.
    if (value)
        keychain_.set(*value, item);
    else
        keychain_.removeObject(item);
}

bool User::loggedIn() const {
    return defaults_->boolForKey(key("loggedIn"));
}

void User::setLoggedIn(bool loggedIn) const {
    defaults_->set(key("loggedIn"), loggedIn);
    if (loggedIn) {
        const std::chrono::duration<double> sinceEpoch =
            std::chrono::system_clock::now().time_since_epoch();
        defaults_->set(key("loggedInTime"), sinceEpoch.count());
        // Each login discards what an earlier session left under this key; logging out does not
        // touch it.
        defaults_->removeObjectForKey("user.verifiedEmail");
    }
    // Posted after the writes, so an observer that reads the state back finds the new one. It is
    // posted on each call, even when the value stays the same.
    platform::NotificationCenter::defaultCenter().post(loggedInChangedNotification, loggedIn);
}

// Drops the fraction of the stored seconds: 1000.75 gives the date at 1000 seconds.
// loggedInTimeExact keeps the fraction as far as the date type can hold it.
platform::Date User::loggedInTime() const {
    const double seconds = std::trunc(defaults_->doubleForKey(key("loggedInTime")));
    return platform::Date(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

platform::Date User::loggedInTimeExact() const {
    const std::chrono::duration<double> seconds(defaults_->doubleForKey(key("loggedInTime")));
    return platform::Date(std::chrono::duration_cast<platform::Date::duration>(seconds));
}

// Reading has a side effect: when nothing is stored, true is written first, so the default is yes
// and stays in the defaults from then on.
bool User::rememberMe() const {
    if (!defaults_->objectForKey(key("rememberMe")))
        defaults_->set(key("rememberMe"), true);
    return defaults_->boolForKey(key("rememberMe"));
}

std::optional<std::string> User::vpnUsername() const {
    return text("vpnUsername");
}
void User::setVpnUsername(const std::optional<std::string>& name) const {
    setText("vpnUsername", name);
}

std::optional<std::string> User::loginUsername() const {
    return text("loginUsername");
}
void User::setLoginUsername(const std::optional<std::string>& name) const {
    setText("loginUsername", name);
}

std::int64_t User::clientId() const {
    return defaults_->integerForKey(key("clientId"));
}
void User::setClientId(std::int64_t id) const {
    defaults_->set(key("clientId"), id);
}

std::optional<std::string> User::uuid() const {
    return text("uuid");
}
void User::setUuid(const std::optional<std::string>& uuid) const {
    setText("uuid", uuid);
}

void User::setEmail(const std::optional<std::string>& email) const {
    setText("email", email);
}

// A missing text and one that matches no status both read as Unknown, so an unfamiliar stored
// value does not fail.
User::Status User::status() const {
    const auto stored = text("status");
    return stored ? fromRawValue<Status>(*stored).value_or(Status::Unknown) : Status::Unknown;
}

void User::setStatus(Status status) const {
    setText("status", std::string(rawValue(status)));
}

void User::setClientType(ClientType type) const {
    setText("clientType", std::string(rawValue(type)));
}

std::int64_t User::supportTicketNo() const {
    return defaults_->integerForKey(key("supportTicketNo"));
}
void User::setSupportTicketNo(std::int64_t number) const {
    defaults_->set(key("supportTicketNo"), number);
}

std::string User::billingCycle() const {
    return text("billingCycle").value_or("");
}
void User::setBillingCycle(const std::string& cycle) const {
    setText("billingCycle", cycle);
}

void User::setBillingPlan(const std::string& plan) const {
    setText("billingPlan", plan);
}

std::string User::paymentGateway() const {
    return text("paymentGateway").value_or("");
}
void User::setPaymentGateway(const std::string& gateway) const {
    setText("paymentGateway", gateway);
}

void User::setRecurringGateway(bool recurring) const {
    defaults_->set(key("recurringGateway"), recurring);
}

void User::setAutoRecurring(std::int64_t state) const {
    defaults_->set(key("autoRecurring"), state);
}

std::string User::signUpDate() const {
    return text("signUpDate").value_or("");
}
void User::setSignUpDate(const std::optional<std::string>& date) const {
    setText("signUpDate", date);
}

void User::setExpiryDate(const std::optional<std::string>& date) const {
    setText("expiryDate", date);
}

std::string User::expiryReason() const {
    return text("expiryReason").value_or("");
}
void User::setExpiryReason(const std::string& reason) const {
    setText("expiryReason", reason);
}

std::int64_t User::graceDaysRemaining() const {
    return defaults_->integerForKey(key("graceDaysRemaining"));
}
void User::setGraceDaysRemaining(std::int64_t days) const {
    defaults_->set(key("graceDaysRemaining"), days);
}

bool User::gracePeriod() const {
    return defaults_->boolForKey(key("gracePeriod"));
}
void User::setGracePeriod(bool gracePeriod) const {
    defaults_->set(key("gracePeriod"), gracePeriod);
}

void User::setGracePeriodExpiry(const std::optional<std::string>& expiry) const {
    setText("gracePeriodExpiry", expiry);
}

void User::setDesiredOutcomeAchieved(bool achieved) const {
    defaults_->set(key("desiredOutcomeAchieved"), achieved);
}

void User::setRenewalInvoiceGenerated(bool generated) const {
    defaults_->set(key("renewalInvoiceGenerated"), generated);
}

std::string User::hostingId() const {
    return text("hostingId").value_or("");
}
void User::setHostingId(const std::string& id) const {
    setText("hostingId", id);
}

// Callers get an empty list when there is no decoded array, and so cannot tell that from a stored
// empty list.
std::vector<ActiveAddon> User::activeAddons() const {
    return platform::decodedArray<ActiveAddon>(*defaults_, key("activeAddons"))
        .value_or(std::vector<ActiveAddon>{});
}

void User::setActiveAddons(const std::optional<std::vector<ActiveAddon>>& addons) const {
    platform::setEncodedArray(*defaults_, addons, key("activeAddons"));
}

// The first read with nothing stored returns true but stores false, so the next read returns false
// unless the setter ran in between. Once a value exists, reads leave it alone.
bool User::readNotificationsFromCloudCache() const {
    const std::string stored = key("readNotificationsFromFirestoreCache");
    if (!defaults_->objectForKey(stored)) {
        defaults_->set(stored, false);
        return true;
    }
    return defaults_->boolForKey(stored);
}

void User::setReadNotificationsFromCloudCache(bool value) const {
    defaults_->set(key("readNotificationsFromFirestoreCache"), value);
}

std::optional<std::string> User::vpnPassword() const {
    return secret("vpnPassword");
}
void User::setVpnPassword(const std::optional<std::string>& password) const {
    setSecret("vpnPassword", password);
}

std::optional<std::string> User::loginPassword() const {
    return secret("loginPassword");
}
void User::setLoginPassword(const std::optional<std::string>& password) const {
    setSecret("loginPassword", password);
}

// The stored name differs from the accessor's; changing it would orphan tokens already saved, and
// prefetchSecrets uses the same name.
std::optional<std::string> User::cloudToken() const {
    return secret("firestoreToken");
}
void User::setCloudToken(const std::optional<std::string>& token) const {
    setSecret("firestoreToken", token);
}

// Decorates the page address, appends the path component, then adds the user name, the uuid, a
// token and the extra parameters as query items. The token is the MD5 of the uuid followed by the
// salt, with a missing uuid counting as empty text. Extra parameters come last, in the map's key
// order.
std::string
User::memberAreaURL(AppLink page, const std::optional<std::string>& username,
                    const std::optional<std::string>& uuid, const std::string& pathComponent,
                    const std::optional<std::map<std::string, std::string>>& parameters) const {
    const std::string pageAddress = rawValue(page);
    const std::string decorated = appendLinkParameters(pageAddress).value_or(pageAddress);
    auto components = URLComponents::parse(decorated);
    // An address that cannot be split is returned with its decoration only, without the path
    // component, user items or parameters.
    if (!components)
        return decorated;
    components->appendPathComponent(pathComponent);
    const std::string token = md5Hex(uuid.value_or("") + VelmoraKeys().aPISalt());
    // Items are added after those already in the address and replace none of the same name. A
    // missing user name or uuid leaves its bare name without "=".
    components->appendQueryItem({"sUsername", username});
    components->appendQueryItem({"uuid", uuid});
    components->appendQueryItem({"token", token});
    if (parameters)
        for (const auto& [name, value] : *parameters)
            components->appendQueryItem({name, value});
    return components->string();
}

// Returns the stored account to its signed-out values. The order matters in several places,
// because some steps read values that later steps overwrite.
void User::clearOnLogout() const {
    setVpnUsername(std::nullopt);
    setVpnPassword(std::nullopt);
    // Read before the flag is set back to true below; the other way round, the login name and
    // password would be kept even for a user who declined.
    if (!rememberMe()) {
        setLoginUsername(std::nullopt);
        setLoginPassword(std::nullopt);
    }
    defaults_->set(key("rememberMe"), true);
    // Must come before setClientId(0), as the key is built from the current id: for client 42 it
    // removes "42.vpnAccounts", afterwards it would look for "0.vpnAccounts".
    defaults_->removeObjectForKey(vpnAccountsKey(clientId()));
    defaults_->removeObjectForKey(key("apiToken"));
    setClientId(0);
    setUuid(std::nullopt);
    setEmail(std::nullopt);
    setBillingCycle("");
    defaults_->removeObjectForKey(key("billingPlan"));
    setPaymentGateway("");
    setRecurringGateway(false);
    setAutoRecurring(2);
    setSignUpDate(std::nullopt);
    setExpiryDate(std::nullopt);
    setExpiryReason("");
    setGracePeriodExpiry(std::string());
    setGraceDaysRemaining(0);
    setGracePeriod(false);
    setStatus(Status::Unknown);
    setClientType(ClientType::unknown);
    setActiveAddons(std::nullopt);
    // The fields above are already reset when this posts its notification, so an observer does not
    // read the previous account's values from them.
    setLoggedIn(false);
    setCloudToken(std::nullopt);
    // With true stored, the next read returns true, and so do later ones until the setter changes
    // it.
    setReadNotificationsFromCloudCache(true);
}
