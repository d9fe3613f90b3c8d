#pragma once

#include "app/core/ZephControl.h"
#include "platform/dispatch/Executor.h"
#include "platform/notifications/NotificationCenter.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ConnectionInfo;

// The reconnect after the computer wakes. logind reports the wake before most machines have their
// network back, so the reconnect dials at once, without the engine's internet check; only an
// engine with no last connection to dial (nothing connected to since the account signed in, in
// this run or an earlier one: nothing is dialled and nothing told), the account's refusals (told
// to the user) and a connection already up stop it. When that dial fails while the network is
// not back, it dials once more as soon as reachability says the network is back, within
// networkWait of the wake, unless meanwhile another attempt started (the user connected, the kill
// switch's countdown reconnected), the user cancelled or disconnected, signed out or turned the
// setting off, or the engine refused a dial for want of credentials or keys. Main executor only;
// the notices it follows are delivered there.
class WakeReconnect : public std::enable_shared_from_this<WakeReconnect> {
public:
    // How long after the wake the network may take to come back for the second dial.
    static constexpr std::chrono::seconds networkWait{120};

    using MakeZeph = std::function<std::shared_ptr<ZephControl>()>;

    // Dials the reconnect. Nothing when there is no facade, no last connection or the reconnect
    // was refused; otherwise the object that follows the dial until it succeeds, the second dial
    // has gone out or none will. Dropping it stops following.
    static std::shared_ptr<WakeReconnect> start(MakeZeph makeZeph,
                                                std::shared_ptr<platform::Executor> executor);
    ~WakeReconnect();
    WakeReconnect(const WakeReconnect&) = delete;
    WakeReconnect& operator=(const WakeReconnect&) = delete;

    // Whether a second dial may still go out.
    bool following() const { return phase_ != Phase::done; }

private:
    enum class Phase { dialling, waitingForNetwork, done };

    WakeReconnect(MakeZeph makeZeph, std::shared_ptr<platform::Executor> executor);
    void follow();
    bool dial();
    void stateChanged(const ConnectionInfo& info);
    void reachabilityChanged(bool reachable);
    void dialAgain();
    void finish(const std::string& why);
    static bool networkReachable();

    MakeZeph makeZeph_;
    std::shared_ptr<platform::Executor> executor_;
    Phase phase_ = Phase::dialling;
    // The connection id of the wake's dial: states of other ids belong to other attempts.
    std::optional<std::string> attemptId_;
    // The network was not reachable at the wake or went away since.
    bool networkWasDown_ = false;
    std::vector<platform::ObserverToken> observers_;
    std::shared_ptr<platform::Timer> deadline_;
};
