/*
 * Reads the profile reply's JSON into a ProfileResponseModel and writes it back, copies a fetched
 * profile into the account record, and builds the analytics events of the profile page. A fetch
 * runs in a fixed order: the reply is decoded, storeProfile writes the User record and the
 * referral link, the add-on list is compared with the stored dedicated server, and only then does
 * the caller's completion receive the result. The tracking methods read account values from the
 * same User member that storeProfile writes, so an event reports whatever that record holds when
 * it is sent. The date formatter at the end is a free function that uses none of this state.
 */
#include "app/account/ProfileModel.h"

#include "app/account/AccountParameters.h"
#include "app/locations/ZephBPC.h"
#include "platform/json/Json.h"

#include <QDate>

#include <array>
#include <regex>

namespace pjson = platform::json;
using platform::json::Json;

// Top-level keys only: the three keys inside "payment_gateway" are not listed. "active_addons" is
// listed although a reply may leave it out.
const std::array<std::string_view, 18>& ProfileResponseModel::codingKeys() {
    static constexpr std::array<std::string_view, 18> keys = {"client_name",
                                                              "email",
                                                              "phone_number",
                                                              "signup_date",
                                                              "billing_cycle",
                                                              "expiry_date",
                                                              "billing_plan",
                                                              "status",
                                                              "grace_period_expiry",
                                                              "grace_period",
                                                              "days_remaining",
                                                              "desired_outcome",
                                                              "renewal_invoice_generated",
                                                              "client_type",
                                                              "hosting_id",
                                                              "payment_gateway",
                                                              "active_addons",
                                                              "referral_link"};
    return keys;
}

// Fills the fields one after another, so an exception part-way leaves the earlier fields already
// overwritten. A caller must not use the profile after a throw.
void from_json(const Json& json, ProfileResponseModel& profile) {
    profile.clientName = pjson::getString(json, "client_name");
    profile.email = pjson::getString(json, "email");
    profile.phoneNumber = pjson::getString(json, "phone_number");
    profile.signupDate = pjson::getString(json, "signup_date");
    profile.billingCycle = pjson::getString(json, "billing_cycle");
    profile.expiryDate = pjson::getString(json, "expiry_date");
    profile.billingPlan = pjson::getString(json, "billing_plan");
    profile.status = pjson::getString(json, "status");
    profile.gracePeriodExpiry = pjson::getString(json, "grace_period_expiry");
    profile.gracePeriod = pjson::getInt64(json, "grace_period");
    profile.graceDaysRemaining = pjson::getInt64(json, "days_remaining");
    profile.desiredOutcomeAchieved = pjson::getInt64(json, "desired_outcome");
    profile.renewalInvoiceGenerated = pjson::getInt64(json, "renewal_invoice_generated");
    profile.clientType = pjson::getString(json, "client_type");
    profile.hostingID = pjson::getString(json, "hosting_id");
    // The gateway is a nested object. Its kind is checked before its members are read, so a text
    // or a number here is reported under "payment_gateway" and not under one of the inner keys.
    const Json& gateway = pjson::require(json, "payment_gateway");
    if (!gateway.is_object())
        throw pjson::DecodeError("payment_gateway", "expected an object");
    profile.paymentGateway = {pjson::getString(gateway, "name"),
                              pjson::getInt64(gateway, "recurring_gateway"),
                              pjson::getInt64(gateway, "auto_recurring")};
    // Cleared first because the caller may pass a profile that already holds a list. An absent key
    // and a null both leave it without a value, while an empty array gives a list with no entries;
    // trackAddonDataMismatch treats these two cases differently.
    profile.activeAddons.reset();
    if (const auto addons = json.find("active_addons");
        addons != json.end() && !addons->is_null()) {
        if (!addons->is_array())
            throw pjson::DecodeError("active_addons", "expected an array");
        // The list is created before the loop so that "[]" still counts as a list. An exception
        // from converting one add-on leaves this function, so a list with a bad entry is not
        // accepted in part.
        profile.activeAddons.emplace();
        for (const Json& addon : *addons)
            profile.activeAddons->push_back(addon.get<ActiveAddon>());
    }
    profile.referralLink = pjson::getString(json, "referral_link");
}

void to_json(Json& json, const ProfileResponseModel& profile) {
    json = {{"client_name", profile.clientName},
            {"email", profile.email},
            {"phone_number", profile.phoneNumber},
            {"signup_date", profile.signupDate},
            {"billing_cycle", profile.billingCycle},
            {"expiry_date", profile.expiryDate},
            {"billing_plan", profile.billingPlan},
            {"status", profile.status},
            {"grace_period_expiry", profile.gracePeriodExpiry},
            {"grace_period", profile.gracePeriod},
            {"days_remaining", profile.graceDaysRemaining},
            {"desired_outcome", profile.desiredOutcomeAchieved},
            {"renewal_invoice_generated", profile.renewalInvoiceGenerated},
            {"client_type", profile.clientType},
            {"hosting_id", profile.hostingID},
            {"payment_gateway",
             {{"name", profile.paymentGateway.name},
              {"recurring_gateway", profile.paymentGateway.recurringGateway},
              {"auto_recurring", profile.paymentGateway.autoRecurring}}},
            {"referral_link", profile.referralLink}};
    // An empty list is still written, as an empty array, so reading the JSON back keeps the
    // difference between no list and an empty one.
    if (profile.activeAddons)
        json["active_addons"] = *profile.activeAddons;
}

ProfileModel::ProfileModel(std::shared_ptr<Networking> networkingManager, User user,
                           EventTracker eventTracker, PreservedPreferences preservedPreferences)
    : networkingManager_(std::move(networkingManager)), user_(std::move(user)),
      eventTracker_(std::move(eventTracker)),
      preservedPreferences_(std::move(preservedPreferences)) {}

// The callback holds a shared pointer to this model, which keeps it alive until the reply has been
// handled. The model must therefore already be owned by a shared_ptr when this is called;
// otherwise shared_from_this throws.
void ProfileModel::fetchProfile(Completion completion) {
    networkingManager_->request<ProfileResponseModel>(
        networkingManager_->makeURL(Endpoint::profile, textParameters(accountParameters(user_))),
        Endpoint::profile, platform::HttpMethod::Get, std::nullopt,
        [self = shared_from_this(), completion = std::move(completion)](
            platform::objectstore::Result<ProfileResponseModel> result) {
            // Storing has to come before the completion: the result is moved into the completion,
            // and the caller may read the account record there and expect the new values.
            if (result.ok())
                self->storeProfile(result.value());
            completion(std::move(result));
        });
}

// Overwrites the record field by field with what the server sent. The client name and the phone
// number are not stored; they reach the caller only through the completion's result.
void ProfileModel::storeProfile(const ProfileResponseModel& profile) {
    user_.setEmail(profile.email);
    // An unknown status text is stored as unknown: it must not pass the account checks.
    user_.setStatus(fromRawValue<User::Status>(profile.status).value_or(User::Status::Unknown));
    user_.setSignUpDate(profile.signupDate);
    user_.setBillingCycle(profile.billingCycle);
    user_.setExpiryDate(profile.expiryDate);
    user_.setGracePeriodExpiry(profile.gracePeriodExpiry);
    // The server sends flags as integers. Any non-zero value counts as true, here and for the
    // recurring gateway, desired outcome and renewal invoice below.
    user_.setGracePeriod(profile.gracePeriod != 0);
    user_.setGraceDaysRemaining(profile.graceDaysRemaining);
    user_.setBillingPlan(profile.billingPlan);
    // A client type text that matches no known value becomes unknown and does not fail the store.
    user_.setClientType(
        fromRawValue<User::ClientType>(profile.clientType).value_or(User::ClientType::unknown));
    user_.setHostingId(profile.hostingID);
    user_.setPaymentGateway(profile.paymentGateway.name);
    user_.setRecurringGateway(profile.paymentGateway.recurringGateway != 0);
    // Only 0, 1 and 2 are stored as sent; anything else becomes 2. For example 3 and -1 both give
    // 2, so an unexpected number is never stored as 0, which means auto-renewal off.
    const std::int64_t autoRecurring = profile.paymentGateway.autoRecurring;
    user_.setAutoRecurring(autoRecurring >= 0 && autoRecurring <= 2 ? autoRecurring : 2);
    user_.setActiveAddons(profile.activeAddons);
    user_.setDesiredOutcomeAchieved(profile.desiredOutcomeAchieved != 0);
    user_.setRenewalInvoiceGenerated(profile.renewalInvoiceGenerated != 0);
    preservedPreferences_.setReferralLink(profile.referralLink);
    trackAddonDataMismatch(preservedPreferences_.dedicatedServer(), profile.activeAddons);
}

bool ProfileModel::isDedicatedIpAddon(const ActiveAddon& addon) {
    return addon.slug.find("dedicated_ip") != std::string::npos;
}

bool ProfileModel::isPortForwardingAddon(const ActiveAddon& addon) {
    return addon.slug.find("port_forwarding") != std::string::npos;
}

// With a dedicated server stored, the profile should list a dedicated-IP add-on. No list or an
// empty one sends code 0, a list without such an add-on sends code 1, and a list that has one
// sends nothing.
void ProfileModel::trackAddonDataMismatch(
    const std::shared_ptr<ZephBPC::Server>& dedicatedServer,
    const std::optional<std::vector<ActiveAddon>>& activeAddons) {
    const bool hasList = activeAddons && !activeAddons->empty();
    if (dedicatedServer) {
        if (!hasList)
            sendAddonDataMismatch(0, "Success");
        else if (std::none_of(activeAddons->begin(), activeAddons->end(), isDedicatedIpAddon))
            sendAddonDataMismatch(1, "Success");
        return;
    }
    // With neither a stored server nor a list there is nothing to compare, so no event is sent.
    if (!activeAddons)
        return;
    if (!hasList) {
        sendAddonDataMismatch(1, "Success");
    } else if (const auto error = preservedPreferences_.dedicatedIpApiError()) {
        sendAddonDataMismatch(error->code, error->message);
    } else {
        sendAddonDataMismatch(-1, "Fail");
    }
}

// The user name sent is the VPN one; when none is stored the property is still present, as an
// empty text.
void ProfileModel::sendAddonDataMismatch(std::int64_t code, const std::string& message) {
    EventTracker::Properties properties;
    properties["username"] = user_.vpnUsername().value_or("");
    properties["dedicated_api_error_code"] = code;
    properties["dedicated_api_error_message"] = message;
    properties["getprofile_api_mapped_addons"] =
        platform::DefaultsArray{platform::DefaultsValue(std::string("dedicated_ip"))};
    eventTracker_.track(EventTracker::Event::addonDataMismatch, properties);
}

// One click sends two events built from the same four account properties. The first works on a
// copy, so "pay_via" and "route_to" do not appear in the second.
void ProfileModel::trackRenewClicked(const std::string& routeTo) {
    const std::string status(rawValue(user_.status()));
    EventTracker::Properties properties;
    properties["billing_cycle"] = user_.billingCycle();
    properties["payment_gateway"] = user_.paymentGateway();
    properties["account_status"] = status;
    properties["via"] = std::string("profile");
    EventTracker::Properties renew = properties;
    renew["pay_via"] = user_.paymentGateway();
    renew["route_to"] = routeTo;
    eventTracker_.track(EventTracker::Event::expiryRenewClicked, renew);
    eventTracker_.track(EventTracker::Event::routeMemberArea, properties);
}

// Common body of the two add-on click events, which differ only in the event passed in; a property
// added here reaches both.
void ProfileModel::trackAddonEvent(const std::string& addon, EventTracker::Event event) {
    EventTracker::Properties properties;
    properties["selected_interface_screen"] = std::string("Profile");
    properties["selected_interface"] = std::string("addon-not-purchased");
    properties["addon"] = addon;
    eventTracker_.track(event, properties);
}

void ProfileModel::trackAddonDetailsClicked(const std::string& addon) {
    trackAddonEvent(addon, EventTracker::Event::clickAddonDetails);
}

void ProfileModel::trackAddonClicked(const std::string& addon) {
    trackAddonEvent(addon, EventTracker::Event::clickAddon);
}

void ProfileModel::trackExpiryMessageShown() {
    EventTracker::Properties properties;
    properties["account_status"] = std::string(rawValue(user_.status()));
    eventTracker_.track(EventTracker::Event::viewExpiryMessage, properties);
}

// Common body of the shown and clicked events of the grace period popup, so both carry the same
// gateway and origin.
void ProfileModel::trackGracePeriodEvent(EventTracker::Event event) {
    EventTracker::Properties properties;
    properties["payment_gateway"] = user_.paymentGateway();
    properties["via"] = std::string("profile");
    eventTracker_.track(event, properties);
}

void ProfileModel::trackGracePeriodShown() {
    trackGracePeriodEvent(EventTracker::Event::viewGracePeriodPopup);
}

void ProfileModel::trackGracePeriodClicked() {
    trackGracePeriodEvent(EventTracker::Event::clickGracePeriodPopup);
}

std::string formatProfileDate(const std::string& text, const QLocale& locale) {
    // Compiled once and reused by later calls. The whole text must match, so "2024-01-05 00:00:00"
    // comes back unchanged, while "2024-1-5" is accepted and gives "05 Jan 2024". The limited
    // digit counts also keep the stoi calls below within range.
    static const std::regex form(R"((\d{4})-(\d{1,2})-(\d{1,2}))");
    std::smatch match;
    if (!std::regex_match(text, match, form))
        return text;
    const QDate date(std::stoi(match[1]), std::stoi(match[2]), std::stoi(match[3]));
    // The pattern checks only the digits, not the calendar: "2023-02-30" and "0000-00-00" match it
    // but are no real dates, so they too are returned as they came.
    if (!date.isValid())
        return text;
    // The pattern fixes the order and the two-digit day for every language; the locale supplies
    // the month name.
    return locale.toString(date, QStringLiteral("dd MMM yyyy")).toStdString();
}
