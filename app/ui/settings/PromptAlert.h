#pragma once

#include "app/core/Alert.h"
#include "app/core/AppPreferences.h"
#include "app/core/EventTracker.h"
#include "app/core/PreservedPreferences.h"
#include "app/core/User.h"

#include <functional>
#include <string>

struct ConnectionInfo;

// The prompts: rating, referral and support, and the desktop's failures to open a link.
class PromptAlert : public Alert {
public:
    // Asks whether the connection did its job (no title): records the view, then for either
    // button the rating of the connection with the connected properties; the first button sets
    // desiredOutcomeAchieved first. The completion gets the answer (true for the first button),
    // only for the two buttons; closed without one (Escape), the alert rates nothing.
    virtual void showDesiredOutcome(const ConnectionInfo& connectionInfo,
                                    PreservedPreferences preference, AppPreferences appPreference,
                                    EventTracker eventTracker,
                                    std::function<void(bool)> completion);
    // Asks to rate the product; the first button sets ratedOnStore and opens the rating page.
    virtual void showRateOnStore(bool shownAsPopup, PreservedPreferences preference,
                                 EventTracker eventTracker);
    // Asks to refer a friend; the first button sets referredAFriend and opens the invite page.
    virtual void showReferAFriend(PreservedPreferences preference, User user,
                                  EventTracker eventTracker);
    // A support ticket was filed; "View ticket" opens its member-area page.
    virtual void showTicketSubmitted(const std::string& ticketId, User user);
    // Asks which location the user misses, with a comment field; the first button records the
    // comment. The completion runs once for every answer.
    virtual void showRequestLocation(const std::string& searchText, const std::string& searchFilter,
                                     std::function<void()> completion);
    // Offers the operating system's runtime-support download page.
    virtual void showRuntimeSupport();
    // The desktop could not open `address` (no browser or mail program): shows its scheme, host
    // and path and offers "Copy Link", which calls `copy`.
    virtual void showLinkNotOpened(const std::string& address, std::function<void()> copy);
};
