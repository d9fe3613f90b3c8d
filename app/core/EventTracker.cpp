/*
 * Turns an application event and its settings-typed values into a named JSON record for the
 * analytics client. Tracking reads the stored address and the clock at once, then hands the client
 * a closure; when the client runs it, the values are converted and the tracker's own "time" and
 * "ip" are added. Values are converted recursively, and one that JSON cannot hold yields nothing.
 * One static table supplies both the event names and the list of events.
 */
#include "app/core/EventTracker.h"

#include "app/core/DateExtensions.h"
#include "app/core/RawText.h"
#include "platform/bundle/Bundle.h"
#include "platform/text/Utf8.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace {

using Event = EventTracker::Event;

// A new event needs a row here: without one its name is empty and it is missing from allEvents.
// Lookup goes by case and not by position, so the order of the rows decides only the order of that
// list.
constexpr std::pair<Event, std::string_view> eventNames[] = {
    {Event::launched, "app_launched"},
    {Event::connected, "app_connected"},
    {Event::disconnected, "app_disconnected"},
    {Event::loginFailed, "app_login_failed"},
    {Event::citiesViewed, "app_cities_viewed"},
    {Event::expiryPopupShown, "app_expiry_popup_shown"},
    {Event::expiryRenewClicked, "app_expiry_renew_clicked"},
    {Event::viewGracePeriodPopup, "app_view_grace_period_popup"},
    {Event::clickGracePeriodPopup, "app_click_grace_period_popup"},
    {Event::loggedIn, "app_logged_in"},
    {Event::utc, "app_utc"},
    {Event::connect, "app_connect"},
    {Event::utb, "app_utb"},
    {Event::routeMemberArea, "app_route_member_area"},
    {Event::viewExpiryMessage, "app_view_expiry_message"},
    {Event::viewLiveChatPopup, "app_view_live_chat_popup"},
    {Event::routeLiveChat, "app_route_live_chat"},
    {Event::updated, "app_updated"},
    {Event::ttc, "app_ttc"},
    {Event::updateAvailable, "app_update_available"},
    {Event::updateStart, "app_update_start"},
    {Event::updateIgnored, "app_update_ignored"},
    {Event::submitFeedback, "app_submit_feedback"},
    {Event::markFavorite, "app_mark_favorite"},
    {Event::cancelled, "app_cancelled"},
    {Event::apiResponseTime, "app_api_response_time"},
    {Event::launchTime, "app_launch_time"},
    {Event::locationLoadTime, "app_location_load_time"},
    {Event::pingTime, "app_ping_time"},
    {Event::viewMigrationPopup, "app_view_migration_popup"},
    {Event::proceedMigration, "app_proceed_migration"},
    {Event::credentialsNotFound, "app_credentials_not_found"},
    {Event::failFetchAccountInfo, "app_fail_fetch_account_info"},
    {Event::multipleCredentialsFound, "app_multiple_credentials_found"},
    {Event::viewEmailSignup, "app_view_email_signup"},
    {Event::skipEmailSignup, "app_skip_email_signup"},
    {Event::viewCodeVerification, "app_view_code_verification"},
    {Event::doneCodeVerification, "app_done_code_verification"},
    {Event::resendCodeVerification, "app_resend_code_verification"},
    {Event::viewSessionPrompt, "app_view_session_prompt"},
    {Event::rateSession, "app_rate_session"},
    {Event::feedbackSession, "app_feedback_session"},
    {Event::failFeedbackSession, "app_fail_feedback_session"},
    {Event::referAFriend, "app_refer_a_friend"},
    {Event::storeRating, "app_store_rating"},
    {Event::viewTroubleshoot, "app_view_troubleshoot"},
    {Event::startTroubleshoot, "app_start_troubleshoot"},
    {Event::completeTroubleshoot, "app_complete_troubleshoot"},
    {Event::clickCtaTroubleshoot, "app_click_cta_troubleshoot"},
    {Event::cancelTroubleshoot, "app_cancel_troubleshoot"},
    {Event::toggleIks, "app_toggle_iks"},
    {Event::manageSubscription, "app_manage_subscription"},
    {Event::recommendedLocationResponse, "app_recommended_location_response"},
    {Event::blockInternetIks, "app_block_internet_iks"},
    {Event::resumeInternetIks, "app_resume_internet_iks"},
    {Event::failGetConnectedLocation, "app_fail_get_connected_location"},
    {Event::helpertool, "app_helpertool"},
    {Event::testActivationTime, "app_test_activation_time"},
    {Event::viewUpdateEmail, "app_view_update_email"},
    {Event::updateEmail, "app_update_email"},
    {Event::failUpdateEmail, "app_fail_update_email"},
    {Event::toggleConnectToFallback, "app_toggle_connect_to_fallback"},
    {Event::clickSupportTicket, "app_click_support_ticket"},
    {Event::doneKillDedicatedipSession, "app_done_kill_dedicatedip_session"},
    {Event::failKillDedicatedipSession, "app_fail_kill_dedicatedip_session"},
    {Event::proceedKillDedicatedipSession, "app_proceed_kill_dedicatedip_session"},
    {Event::viewKillDedicatedipSessionPopup, "app_view_kill_dedicatedip_session_popup"},
    {Event::addonDataMismatch, "app_addon_data_mismatch"},
    {Event::viewReferAFriend, "app_view_refer_a_friend"},
    {Event::clickReferAFriend, "app_click_refer_a_friend"},
    {Event::failReferAFriendInvite, "app_fail_refer_a_friend_invite"},
    {Event::viewFirewallPolicies, "app_view_firewall_policies"},
    {Event::failGetFirewallPolicies, "app_fail_get_firewall_policies"},
    {Event::clickRetryFirewallPolicies, "app_click_retry_firewall_policies"},
    {Event::requestStoreRating, "app_request_store_rating"},
    {Event::viewConnectionDetails, "app_view_connection_details"},
    {Event::setTheme, "app_set_theme"},
    {Event::clickAddon, "app_click_addon"},
    {Event::receiveNotification, "app_receive_notification"},
    {Event::viewNotification, "app_view_notification"},
    {Event::clickNotification, "app_click_notification"},
    {Event::clearNotification, "app_clear_notification"},
    {Event::clearAllNotifications, "app_clear_all_notifications"},
    {Event::viewNotificationCenter, "app_view_notification_center"},
    {Event::viewConnectionOverConnectionPopup, "app_view_connection_over_connection_popup"},
    {Event::acceptConnectionOverConnectionPopup, "app_accept_connection_over_connection_popup"},
    {Event::disableAlreadyConnectedPopup, "app_disable_already_connected_popup"},
    {Event::viewAlreadyConnectedPopup, "app_view_already_connected_popup"},
    {Event::openPushNotification, "app_open_push_notification"},
    {Event::clickAddonDetails, "app_click_addon_details"},
    {Event::viewSwitchServerPopup, "app_view_switch_server_popup"},
    {Event::emptyNasIdentifier, "app_empty_nas_identifier"},
    {Event::cancelSwitchServerPopup, "app_cancel_switch_server_popup"},
    {Event::acceptSwitchServerPopup, "app_accept_switch_server_popup"},
    {Event::submitRequestLocation, "app_submit_request_location"},
    {Event::submitRequestLocationComments, "app_submit_request_location_comments"},
    {Event::clickRecommendedLocation, "app_click_recommended_location"},
    {Event::viewFaqs, "app_view_faqs"},
    {Event::toggleOndemandVpn, "app_toggle_ondemand_vpn"},
    {Event::addOndemandDomain, "app_add_ondemand_domain"},
    {Event::removeOndemandDomain, "app_remove_ondemand_domain"},
    {Event::viewOnboarding, "app_view_onboarding"},
    {Event::changeLanguage, "app_change_language"},
    {Event::clickSignup, "app_click_signup"},
    {Event::hideDockIcon, "app_hide_dock_icon"},
    {Event::clickFilter, "app_click_filter"},
    {Event::filterList, "app_filter_list"},
};

} // namespace

// Searches the table from the top. The view points at a string literal, so it stays valid for the
// whole run.
std::string_view EventTracker::name(Event event) {
    for (const auto& [candidate, text] : eventNames)
        if (candidate == event)
            return text;
    // Reached for a value without a row, such as a number cast to Event: 45 lies in the unused
    // range and gives an empty name.
    return {};
}

// Built from the table on the first call and kept, so the reference stays valid. A position is not
// an event's number: index 38 holds resendCodeVerification (38), but index 39 holds
// viewSessionPrompt (54).
const std::vector<Event>& EventTracker::allEvents() {
    static const std::vector<Event> events = [] {
        std::vector<Event> all;
        for (const auto& entry : eventNames)
            all.push_back(entry.first);
        return all;
    }();
    return events;
}

// Decides whether prepared() sets "time" and drops the caller's own. An event not listed here
// counts as undated.
bool EventTracker::isDated(Event event) {
    switch (event) {
    case Event::connected:
    case Event::disconnected:
    case Event::utc:
    case Event::connect:
    case Event::utb:
    case Event::ttc:
    case Event::cancelled:
        return true;
    default:
        return false;
    }
}

double EventTracker::startOfUtcDay(platform::Date moment) {
    // Rounds down even before 1970, where a plain cast would round towards zero and give the
    // following midnight. 90000 seconds is day 1 and gives 86400; -1 second is day -1 and gives
    // -86400.
    const auto day = std::chrono::floor<std::chrono::days>(moment);
    return double(std::chrono::duration_cast<std::chrono::seconds>(day.time_since_epoch()).count());
}

// Picks one branch by the type the value holds and calls itself for the items of lists and
// dictionaries. A failure inside a container refuses the whole container: a list of 1 and a NaN
// gives nothing, not a list of 1.
std::optional<platform::json::Json> EventTracker::recordable(const platform::DefaultsValue& value) {
    using platform::json::Json;
    return std::visit(
        [](const auto& v) -> std::optional<Json> {
            using T = std::decay_t<decltype(v)>;
            // The test is for the exact type, so a boolean stays true or false in the JSON and
            // does not become 1 or 0.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t>) {
                return Json(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for NaN or infinity.
                return std::isfinite(v) ? std::optional<Json>(v) : std::nullopt;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return platform::text::isValidUtf8(v) ? std::optional<Json>(v) : std::nullopt;
            } else if constexpr (std::is_same_v<T, platform::Date>) {
                // A caller's date becomes text, unlike the "time" set in prepared(), which is a
                // number of seconds.
                return Json(iso8601(v));
            } else if constexpr (std::is_same_v<T, platform::DefaultsArray>) {
                // Starting from an explicit array keeps an empty list as [] and not null; the
                // dictionary branch does the same with {}.
                Json list = Json::array();
                for (const auto& item : v) {
                    auto converted = recordable(item);
                    if (!converted)
                        return std::nullopt;
                    list.push_back(std::move(*converted));
                }
                return list;
            } else if constexpr (std::is_same_v<T, platform::DefaultsDictionary>) {
                Json object = Json::object();
                for (const auto& [key, item] : v) {
                    auto converted = recordable(item);
                    // Keys become JSON texts too, so they must pass the same UTF-8 check as string
                    // values.
                    if (!converted || !platform::text::isValidUtf8(key))
                        return std::nullopt;
                    object[key] = std::move(*converted);
                }
                return object;
            } else {
                return std::nullopt; // binary data
            }
        },
        value.value);
}

EventTracker::EventTracker(std::shared_ptr<EventTracking> tracker, AppPreferences appPreference,
                           PreservedPreferences preservedPreferences)
    : tracker(std::move(tracker)), appPreference(std::move(appPreference)),
      preservedPreference(std::move(preservedPreferences)) {
    // The parameter of the same name has been moved from, so "this->" is needed to reach the
    // member. The tracker must not be null. Each construction registers the release code again
    // under the same key.
    this->tracker->registerCommonProperties(
        {{"app_release_code", platform::Bundle::main()->releaseCode()}});
}

void EventTracker::track(Event event, std::optional<Properties> properties) {
    // The address, and the flag that follows from it, as they stand at the call.
    std::string ip = appPreference.cachedPublicIpAddress();
    // Must come before the capture below, which moves the address out of the local variable. An
    // empty address switches geolocation on, a stored one switches it off.
    tracker->setGeolocateByIP(ip.empty());
    // The closure owns all it needs and does not capture this object, which may be gone when the
    // client runs it. The moment is taken here so that a dated event tracked just before midnight
    // UTC and recorded just after it keeps the day it was tracked on.
    tracker->sendLater(std::string(name(event)), [dated = isDated(event), ip = std::move(ip),
                                                  properties = std::move(properties),
                                                  moment = std::chrono::system_clock::now()] {
        return prepared(dated, ip, properties, moment);
    });
}

// Works from its arguments alone, so it can run on the client's thread. For a dated event with a
// stored address, caller values "time", "ip" and "city" leave just "city" from the caller; the
// other two are written below.
EventTracking::PreparedEvent EventTracker::prepared(bool dated, const std::string& ip,
                                                    const std::optional<Properties>& properties,
                                                    platform::Date moment) {
    // The caller's values, less the ones set here, converted in one pass.
    platform::json::Json recorded = platform::json::Json::object();
    if (properties)
        for (const auto& [key, value] : *properties) {
            // A caller's "time" passes through on an undated event, and a caller's "ip" when no
            // address is stored.
            if ((dated && key == "time") || (!ip.empty() && key == "ip"))
                continue;
            // A bad value or key costs that one property and the rest are kept, whereas inside a
            // nested dictionary it costs the whole dictionary.
            if (auto converted = recordable(value); converted && platform::text::isValidUtf8(key))
                recorded[key] = std::move(*converted);
        }
    if (dated)
        recorded["time"] = startOfUtcDay(moment);
    if (!ip.empty() && platform::text::isValidUtf8(ip))
        recorded["ip"] = ip;
    // Uses the same test as track(), so the flag the event carries agrees with the one set at the
    // call, even if a later call has changed the client's flag meanwhile.
    return {std::move(recorded), ip.empty()};
}

void EventTracker::identify(const std::string& distinctId, const std::string& username,
                            PreservedPreferences::UserTestGroup testGroup) {
    // The identity is set before the common properties are registered. Identifying another user
    // later replaces both values, while the release code registered by the constructor stays.
    tracker->identify(distinctId, true);
    tracker->registerCommonProperties(
        {{"username", username}, {"test_group", std::string(rawValue(testGroup))}});
}
