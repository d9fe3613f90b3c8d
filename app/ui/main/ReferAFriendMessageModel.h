#pragma once

#include "app/connection/ZephConnectionState.h"
#include "app/ui/main/MainQueueObservers.h"
#include "platform/observable/Observable.h"

#include <optional>
#include <string>

// The dashboard's one-line invitation to refer a friend: hidden while a connection is being
// made and while the connection detail panel is open (the later of the two wins); a click
// records it and opens the refer-a-friend tab. Main thread only; the notices it observes are
// handled on the main queue.
class ReferAFriendMessageModel {
public:
    static constexpr const char* connectionDetailOpenNotification = "ConnectionDetailOpen";

    // The banner's text: the message, a blank and the button text, which is drawn as a link.
    struct Message {
        std::string text;
        std::string buttonText;
        std::string string() const { return text + " " + buttonText; }
        friend bool operator==(const Message&, const Message&) = default;
    };

    ReferAFriendMessageModel();
    ReferAFriendMessageModel(const ReferAFriendMessageModel&) = delete;
    ReferAFriendMessageModel& operator=(const ReferAFriendMessageModel&) = delete;

    platform::Observable<std::optional<Message>> message;
    platform::Observable<bool> hide{false};

    // Builds the text once, in the language of the moment.
    void viewDidLoad();
    // Records that the banner was shown, each time it is about to be.
    void viewWillAppear();
    // Records the click, then asks for the refer-a-friend tab.
    void messageClicked();
    // Connected, Disconnected and DialFailed show it, Connecting hides it, others leave it.
    void zephStateChanged(ZephConnectionState state);
    // The detail panel opened (true) or closed.
    void connectionDetailToggle(bool open);

private:
    void track(bool click);

    MainQueueObservers observers_;
};
