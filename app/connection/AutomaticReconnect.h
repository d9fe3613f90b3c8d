#pragma once

#include "platform/error/Error.h"

#include <memory>
#include <optional>

class Zeph;

// The automatic reconnect of the last connection, after a dropped connection and after the
// computer wakes, with the refusals of a connect request. Cheap; build one over a facade where
// it is needed.
class AutomaticReconnect {
public:
    explicit AutomaticReconnect(std::shared_ptr<Zeph> zeph);

    // The facade's pre-connect checks against the stored last connection: already connected or
    // connecting, account expired or disabled, password changed. Nothing when the reconnect may
    // go ahead. The network is not asked: it dials without the engine's internet check, and
    // after wake the network is often not back yet when the reconnect starts.
    std::optional<platform::Error> refusal() const;
    // Reconnects the last connection: a new connection id, no internet check, the engine's
    // reconnect.
    void reconnect();
    // Both: refused, it posts "ZephReconnectRefusedNotification" (the connection's state does
    // not change) and answers the refusal; otherwise it reconnects and answers nothing.
    std::optional<platform::Error> reconnectAutomatically();

private:
    std::shared_ptr<Zeph> zeph_;
};
