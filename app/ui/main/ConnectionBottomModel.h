#pragma once

#include "app/connection/ConnectionInfo.h"
#include "app/ui/main/MainQueueObservers.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class ZephControl;

// The strip under the connect button: the recent card while disconnected, the cancel button
// while a connection is being made (asked for once per connection attempt), nothing while
// connected. Every change of card dismisses what is shown first; the next card is presented
// only when the dismissal has finished, and then the newest request wins. Main thread only;
// the connection notices it observes are handled on the main queue.
class ConnectionBottomModel {
public:
    // What the strip shows; the raw texts are the names of the presentations.
    enum class SegueComponents { Recent, Cancel, None };
    static const char* rawValue(SegueComponents component);

    // How the strip's screen presents and takes down its cards.
    class Presenting {
    public:
        virtual ~Presenting() = default;
        // Whether a card is presented (or still being taken down).
        virtual bool hasPresentedCards() const = 0;
        // Takes every presented card down; when the last has gone, the screen calls
        // ConnectionBottomModel::dismissalDidFinish.
        virtual void dismissPresentedCards() = 0;
        // Presents the card of Recent or Cancel.
        virtual void perform(SegueComponents component) = 0;
    };

    using ZephFactory = std::function<std::shared_ptr<ZephControl>()>;

    // Observes "ZephVPNStateNotification" and "ZephSDKInitialized" from now on; `makeZeph`
    // builds the facade asked for the engine's status when the engine is ready.
    ConnectionBottomModel(Presenting& presenting, ZephFactory makeZeph);
    ConnectionBottomModel(const ConnectionBottomModel&) = delete;
    ConnectionBottomModel& operator=(const ConnectionBottomModel&) = delete;

    // Shows the card asked for at load (the recent card).
    void viewDidLoad();
    void showComponent(SegueComponents component);
    // The dismissal of the presented cards has finished: presents the card last asked for.
    void dismissalDidFinish();

    // Connecting, Redialing and Disconnecting ask for the cancel button once per connection id
    // (two absent ids are the same); Disconnected and DialFailed for the recent card every
    // time; Connected and UnableToAccessInternet for nothing.
    void zephStateDidChanged(const ConnectionInfo& info);
    // An engine that reports itself connected takes the cards down.
    void zephInitalized();

    SegueComponents segueToPerform() const { return segueToPerform_; }
    const std::optional<std::string>& cancelReceivedForID() const { return cancelReceivedForID_; }

private:
    Presenting& presenting_;
    ZephFactory makeZeph_;
    SegueComponents segueToPerform_ = SegueComponents::Recent;
    std::optional<std::string> cancelReceivedForID_;
    MainQueueObservers observers_;
};
