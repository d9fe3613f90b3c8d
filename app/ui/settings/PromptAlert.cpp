/*
 * Fills in an alert's texts and buttons, then hands present() a handler that turns the response
 * number into stored preferences, tracked events, an opened page or a callback. Each method sets
 * up the alert before present(), since the handler only deals with the answer. Handlers hold
 * copies of what they use, so none of them depends on the caller's references. A response that is
 * neither button falls through without effect, except in the location request, whose completion
 * runs regardless.
 */
#include "app/ui/settings/PromptAlert.h"

#include "app/connection/ConnectionInfo.h"
#include "app/core/AddressAccessory.h"
#include "app/core/Localization.h"
#include "app/core/TextFieldAccessory.h"
#include "app/core/URLComponents.h"
#include "app/core/Workspace.h"
#include "app/ui/settings/AlertSupport.h"
#include "platform/log/LogText.h"

namespace {

// The comment field of the request-location alert.
constexpr int commentFieldWidth = 275;
constexpr int commentFieldHeight = 50;

// The ticket's member-area page: "ticketid" follows the query items the page carries.
std::string ticketAddress(const User& user, const std::string& ticketId) {
    // The ticket number is added only to an address that parses and already has a query; otherwise
    // the page opens without it. With ticket 42, a query of a=1 gains ticketid=42 as its last
    // item.
    const std::string address =
        user.memberAreaURL(AppLink::ticketDetails, user.vpnUsername(), user.uuid());
    auto components = URLComponents::parse(address);
    if (!components || !components->queryItems())
        return address;
    components->appendQueryItem({"ticketid", ticketId});
    return components->string();
}

} // namespace

void PromptAlert::showDesiredOutcome(const ConnectionInfo& connectionInfo,
                                     PreservedPreferences preference, AppPreferences appPreference,
                                     EventTracker eventTracker,
                                     std::function<void(bool)> completion) {
    nsAlert.informativeText = localized("alert.desired.outcome.message");
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"alert.desired.outcome.button.one", "alert.desired.outcome.button.two"});
    nsAlert.cancelResponse = AlertResponse::stop; // both buttons rate the connection
    eventTracker.track(EventTracker::Event::viewSessionPrompt,
                       alertsupport::connectedProperties(
                           appPreference, {{"type", "DO"}, {"prompt-type", "in-session"}}));
    // Collected before the alert shows, because connectionInfo is only a reference and the handler
    // needs the values of the connection being rated. A missing address, DNS or dialed protocol is
    // sent as an empty string, so the keys are present either way.
    EventTracker::Properties rating{
        {"server_ip", connectionInfo.connectedIp.value_or("")},
        {"server_dns", connectionInfo.connectionDns.value_or("")},
        {"selected_protocol_name", connectionInfo.selectedProtocol},
        {"dialed_protocol_name", connectionInfo.dialedProtocol.value_or("")},
        {"type", "DO"},
        {"prompt-type", "popup"}};
    // Mutable because the handler changes its own copies: it stores the answer through preference
    // and adds the verdict to rating.
    present([preference, appPreference, eventTracker, completion,
             rating = std::move(rating)](int response) mutable {
        // The stop response set above ends here, so closing the alert stores nothing, tracks no
        // rating and leaves the completion uncalled.
        if (response != AlertResponse::firstButton && response != AlertResponse::secondButton)
            return;
        const bool good = response == AlertResponse::firstButton;
        // Only a good answer is stored; a bad one leaves the preference as it was rather than
        // writing false.
        if (good)
            preference.setDesiredOutcomeAchieved(true);
        rating["rating"] = good ? "good" : "bad";
        eventTracker.track(EventTracker::Event::rateSession,
                           alertsupport::connectedProperties(appPreference, rating));
        if (completion)
            completion(good);
    });
}

// The flag for how the prompt came up changes nothing on screen; it only labels the tracked event.
void PromptAlert::showRateOnStore(bool shownAsPopup, PreservedPreferences preference,
                                  EventTracker eventTracker) {
    informational("alert.rate.on.store.title", "alert.rate.on.store.message");
    addButtons({"alert.rate.on.store.button.one", "alert.rate.on.store.button.two"});
    const std::string promptType = shownAsPopup ? "popup" : "in-session";
    // Both buttons track the same event and differ in its action. Only the first one touches the
    // preference, so "Remind Later" leaves ratedOnStore unchanged.
    present([preference, eventTracker, promptType](int response) mutable {
        if (response == AlertResponse::firstButton) {
            preference.setRatedOnStore(true);
            alertsupport::openPage(AppLink::trustpilot);
            eventTracker.track(
                EventTracker::Event::storeRating,
                EventTracker::Properties{{"action", "Rate 5 Stars"}, {"prompt-type", promptType}});
        } else if (response == AlertResponse::secondButton) {
            eventTracker.track(
                EventTracker::Event::storeRating,
                EventTracker::Properties{{"action", "Remind Later"}, {"prompt-type", promptType}});
        }
    });
}

void PromptAlert::showReferAFriend(PreservedPreferences preference, User user,
                                   EventTracker eventTracker) {
    informational("alert.refer.a.friend.title", "alert.refer.a.friend.message");
    addButtons({"alert.refer.a.friend.button.one", "alert.refer.a.friend.button.two"});
    // The referral counts as made once the button is pressed, whether or not the user goes on to
    // invite someone. The second button tracks a refusal and stores nothing.
    present([preference, user, eventTracker](int response) mutable {
        if (response == AlertResponse::firstButton) {
            preference.setReferredAFriend(true);
            alertsupport::open(
                user.memberAreaURL(AppLink::invite, user.vpnUsername(), user.uuid()));
            eventTracker.track(EventTracker::Event::referAFriend,
                               EventTracker::Properties{{"referred", true}});
        } else if (response == AlertResponse::secondButton) {
            eventTracker.track(EventTracker::Event::referAFriend,
                               EventTracker::Properties{{"referred", false}});
        }
    });
}

void PromptAlert::showTicketSubmitted(const std::string& ticketId, User user) {
    nsAlert.messageText = localized("submit.ticket.popup.title");
    // The %@ is part of the lookup key as well as the place for the ticket number, so the key must
    // match the catalogue's text exactly.
    nsAlert.informativeText =
        Localization::localizedFormat("submit.ticket.popup.message %@", {ticketId});
    nsAlert.alertStyle = AlertStyle::Informational;
    addButtons({"submit.ticket.popup.button.one", "ok"});
    // The address is built on the button press, from the handler's own copies of the user and the
    // ticket number.
    present([ticketId, user](int response) {
        if (response == AlertResponse::firstButton)
            alertsupport::open(ticketAddress(user, ticketId));
    });
}

void PromptAlert::showRequestLocation(const std::string& searchText,
                                      const std::string& searchFilter,
                                      std::function<void()> completion) {
    informational("request.location.alert.title", nullptr);
    addButtons({"request.location.alert.button.one", "request.location.alert.button.two"});
    // Shared between the alert and the handler: the dialog writes each edit into stringValue, and
    // the handler reads the final text from the same object. A copy of the text taken here would
    // stay at its initial value.
    auto comment = std::make_shared<TextFieldAccessory>(
        localized("request.location.alert.comment.field.placeholder"), commentFieldWidth,
        commentFieldHeight);
    nsAlert.accessoryView = comment;
    present([searchText, searchFilter, comment, completion](int response) {
        // An empty comment is sent too, as the search text and filter still tell which location
        // was looked for.
        if (response == AlertResponse::firstButton)
            EventTracker().track(EventTracker::Event::submitRequestLocationComments,
                                 EventTracker::Properties{{"search_bar_content", searchText},
                                                          {"search_filter", searchFilter},
                                                          {"comments", comment->stringValue}});
        // Outside the button check on purpose: the caller continues after the second button or a
        // closed alert as well.
        if (completion)
            completion();
    });
}

void PromptAlert::showRuntimeSupport() {
    informational("runtime.support.alert.title", "runtime.support.alert.message");
    addButtons({"runtime.support.alert.button.one", "Cancel"});
    // The second button and closing the alert both do nothing.
    present([](int response) {
        if (response == AlertResponse::firstButton)
            alertsupport::openRuntimeSupportPage();
    });
}

void PromptAlert::showLinkNotOpened(const std::string& address, std::function<void()> copy) {
    nsAlert.messageText = localized("open.link.failed.title");
    nsAlert.informativeText = localized("open.link.failed.message");
    // Its query may carry a credential; Copy Link still gives the whole address.
    nsAlert.accessoryView = std::make_shared<AddressAccessory>(platform::addressForLog(address));
    nsAlert.alertStyle = AlertStyle::Warning;
    addButtons({"open.link.failed.copy", "ok"});
    // The address itself is not captured; copying the whole link is left to the callback. With an
    // empty callback the first button just closes the alert.
    present([copy = std::move(copy)](int response) {
        if (response == AlertResponse::firstButton && copy)
            copy();
    });
}
