#pragma once

#include "app/core/AppPreferences.h"
#include "app/core/EventTracking.h"
#include "app/core/PreservedPreferences.h"
#include "platform/defaults/DefaultsValue.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The one door for analytics events. Cheap: build one where an event is sent.
class EventTracker {
public:
    // Every event the application sends, under its event name ("app_" and the case name in
    // snake case). The numbers are the cases' stored values; 39 to 53 are not used.
    enum class Event {
        launched = 0,
        connected = 1,
        disconnected = 2,
        loginFailed = 3,
        citiesViewed = 4,
        expiryPopupShown = 5,
        expiryRenewClicked = 6,
        viewGracePeriodPopup = 7,
        clickGracePeriodPopup = 8,
        loggedIn = 9,
        utc = 10,
        connect = 11,
        utb = 12,
        routeMemberArea = 13,
        viewExpiryMessage = 14,
        viewLiveChatPopup = 15,
        routeLiveChat = 16,
        updated = 17,
        ttc = 18,
        updateAvailable = 19,
        updateStart = 20,
        updateIgnored = 21,
        submitFeedback = 22,
        markFavorite = 23,
        cancelled = 24,
        apiResponseTime = 25,
        launchTime = 26,
        locationLoadTime = 27,
        pingTime = 28,
        viewMigrationPopup = 29,
        proceedMigration = 30,
        credentialsNotFound = 31,
        failFetchAccountInfo = 32,
        multipleCredentialsFound = 33,
        viewEmailSignup = 34,
        skipEmailSignup = 35,
        viewCodeVerification = 36,
        doneCodeVerification = 37,
        resendCodeVerification = 38,
        viewSessionPrompt = 54,
        rateSession = 55,
        feedbackSession = 56,
        failFeedbackSession = 57,
        referAFriend = 58,
        storeRating = 59,
        viewTroubleshoot = 60,
        startTroubleshoot = 61,
        completeTroubleshoot = 62,
        clickCtaTroubleshoot = 63,
        cancelTroubleshoot = 64,
        toggleIks = 65,
        manageSubscription = 66,
        recommendedLocationResponse = 67,
        blockInternetIks = 68,
        resumeInternetIks = 69,
        failGetConnectedLocation = 70,
        helpertool = 71,
        testActivationTime = 72,
        viewUpdateEmail = 73,
        updateEmail = 74,
        failUpdateEmail = 75,
        toggleConnectToFallback = 76,
        clickSupportTicket = 77,
        doneKillDedicatedipSession = 78,
        failKillDedicatedipSession = 79,
        proceedKillDedicatedipSession = 80,
        viewKillDedicatedipSessionPopup = 81,
        addonDataMismatch = 82,
        viewReferAFriend = 83,
        clickReferAFriend = 84,
        failReferAFriendInvite = 85,
        viewFirewallPolicies = 86,
        failGetFirewallPolicies = 87,
        clickRetryFirewallPolicies = 88,
        requestStoreRating = 89,
        viewConnectionDetails = 90,
        setTheme = 91,
        clickAddon = 92,
        receiveNotification = 93,
        viewNotification = 94,
        clickNotification = 95,
        clearNotification = 96,
        clearAllNotifications = 97,
        viewNotificationCenter = 98,
        viewConnectionOverConnectionPopup = 99,
        acceptConnectionOverConnectionPopup = 100,
        disableAlreadyConnectedPopup = 101,
        viewAlreadyConnectedPopup = 102,
        openPushNotification = 103,
        clickAddonDetails = 104,
        viewSwitchServerPopup = 105,
        emptyNasIdentifier = 106,
        cancelSwitchServerPopup = 107,
        acceptSwitchServerPopup = 108,
        submitRequestLocation = 109,
        submitRequestLocationComments = 110,
        clickRecommendedLocation = 111,
        viewFaqs = 112,
        toggleOndemandVpn = 113,
        addOndemandDomain = 114,
        removeOndemandDomain = 115,
        viewOnboarding = 116,
        changeLanguage = 117,
        clickSignup = 118,
        hideDockIcon = 119,
        clickFilter = 120,
        filterList = 121,
    };

    // Caller properties: any value of the settings types. Texts, numbers, booleans, dates and
    // lists and dictionaries of them are recorded; a value that is not (binary data, a number
    // that is not finite, text that is not UTF-8) is left out alone.
    using Properties = platform::DefaultsDictionary;

    // Stores the three references and registers the common property "app_release_code" (the
    // bundle's release code) on the tracker.
    explicit EventTracker(std::shared_ptr<EventTracking> tracker = EventTracking::mainInstance(),
                          AppPreferences appPreference = AppPreferences(),
                          PreservedPreferences preservedPreferences = PreservedPreferences());
    virtual ~EventTracker() = default;

    // Sends the event with the caller's properties and:
    // - for the seven dated events, "time" = the start of the current UTC day in seconds since
    //   1970 (replacing any caller value);
    // - "ip" = the stored public IP address when there is one, with IP geolocation switched off
    //   (on when there is none).
    // The address and the flag are taken at the call; the properties are converted when the
    // client records the event (EventTracking::sendLater): the analytics client does that off the
    // caller's thread, so tracking costs the caller little more than handing them over.
    virtual void track(Event event, std::optional<Properties> properties = std::nullopt);

    // Identifies the user (profile linked) and registers "username" and "test_group".
    virtual void identify(const std::string& distinctId, const std::string& username,
                          PreservedPreferences::UserTestGroup testGroup);

    // "app_launched", ...
    static std::string_view name(Event event);
    static const std::vector<Event>& allEvents();
    // "app_connected", "app_disconnected", "app_utc", "app_connect", "app_utb", "app_ttc",
    // "app_cancelled".
    static bool isDated(Event event);
    // 00:00:00 UTC of the moment's UTC date, in seconds since 1970.
    static double startOfUtcDay(platform::Date moment);
    // The value as the analytics client records it; nothing when it cannot be recorded.
    static std::optional<platform::json::Json> recordable(const platform::DefaultsValue& value);

    std::shared_ptr<EventTracking> tracker;
    AppPreferences appPreference;
    PreservedPreferences preservedPreference;

private:
    // What track() sends, worked out when the client records the event: the converted
    // properties, "time" for a dated event tracked at `moment`, and `ip`, the address stored at
    // the call.
    static EventTracking::PreparedEvent prepared(bool dated, const std::string& ip,
                                                 const std::optional<Properties>& properties,
                                                 platform::Date moment);
};
