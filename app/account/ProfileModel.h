#pragma once

#include "app/core/ActiveAddon.h"
#include "app/core/EventTracker.h"
#include "app/core/LanguageLocale.h"
#include "app/core/Networking.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"
#include "app/locations/ZephBPC.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The payment gateway of a profile.
struct PaymentGateway {
    std::string name;
    std::int64_t recurringGateway = 0; // non-zero: billed automatically
    std::int64_t autoRecurring = 0;    // 0: auto-renewal off
    friend bool operator==(const PaymentGateway&, const PaymentGateway&) = default;
};

// The body of the profile reply. Every key is required with its type, except "active_addons",
// which may be absent or null.
struct ProfileResponseModel {
    std::string clientName;
    std::string email;
    std::string phoneNumber;
    std::string signupDate;
    std::string billingCycle;
    std::string expiryDate; // "yyyy-MM-dd"
    std::string billingPlan;
    std::string status;
    std::string gracePeriodExpiry;
    std::int64_t gracePeriod = 0;
    std::int64_t graceDaysRemaining = 0;
    std::int64_t desiredOutcomeAchieved = 0;
    std::int64_t renewalInvoiceGenerated = 0;
    std::string clientType;
    std::string hostingID;
    PaymentGateway paymentGateway;
    std::optional<std::vector<ActiveAddon>> activeAddons;
    std::string referralLink;

    static const std::array<std::string_view, 18>& codingKeys();
    friend bool operator==(const ProfileResponseModel&, const ProfileResponseModel&) = default;
};
void from_json(const platform::json::Json& json, ProfileResponseModel& profile);
// The same keys; "active_addons" left out when absent.
void to_json(platform::json::Json& json, const ProfileResponseModel& profile);

// Fetches the signed-in VPN account's profile and copies it into the account record and the
// per-user settings, reports a mismatch between the dedicated-IP add-on and the stored dedicated
// server, and sends the profile page's events. Used on the main queue; keeps no state.
class ProfileModel : public std::enable_shared_from_this<ProfileModel> {
public:
    using Completion = std::function<void(platform::objectstore::Result<ProfileResponseModel>)>;

    ProfileModel(std::shared_ptr<Networking> networkingManager, User user,
                 EventTracker eventTracker, PreservedPreferences preservedPreferences);

    // "/user/profile" with the VPN user name and uuid; on success the profile is stored before
    // the completion runs; on failure nothing is stored.
    void fetchProfile(Completion completion);
    void storeProfile(const ProfileResponseModel& profile);
    void trackAddonDataMismatch(const std::shared_ptr<ZephBPC::Server>& dedicatedServer,
                                const std::optional<std::vector<ActiveAddon>>& activeAddons);
    void sendAddonDataMismatch(std::int64_t code, const std::string& message);

    void trackRenewClicked(const std::string& routeTo);
    void trackAddonDetailsClicked(const std::string& addon);
    void trackAddonClicked(const std::string& addon);
    void trackExpiryMessageShown();
    void trackGracePeriodShown();
    void trackGracePeriodClicked();

    // Plain, case-sensitive substring tests of the slug.
    static bool isDedicatedIpAddon(const ActiveAddon& addon);
    static bool isPortForwardingAddon(const ActiveAddon& addon);

    const User& user() const { return user_; }

private:
    void trackAddonEvent(const std::string& addon, EventTracker::Event event);
    void trackGracePeriodEvent(EventTracker::Event event);

    std::shared_ptr<Networking> networkingManager_;
    User user_;
    EventTracker eventTracker_;
    PreservedPreferences preservedPreferences_;
};

// "2024-01-05" gives "05 Jan 2024" ("dd MMM yyyy", the month abbreviated in the locale's
// language: by default the language the texts are shown in); a text that is not a date of the
// form "yyyy-MM-dd" comes back unchanged.
std::string formatProfileDate(const std::string& text, const QLocale& locale = languageLocale());
