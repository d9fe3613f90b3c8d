#pragma once

#include "app/core/AlertContent.h"
#include "platform/dispatch/Executor.h"
#include "platform/observable/Observable.h"

#include <chrono>
#include <memory>
#include <string>

class ZephControl;

// The reconnect countdown that the kill-switch alert shows below its texts (AutoDialView shows
// `message`). Started when its view is loaded, it ticks every second on the main executor: the
// first nine ticks count from 10 down to 1, the tenth stops the timer and, while an alert is
// still attached to the first window, ends that sheet (answer -1000), then, unless a connection is
// up or being set up by then, reconnects the last connection with a new connection id and without
// the engine's internet check. The alert's
// handler stops the timer for every answer. The running timer keeps the model alive. Main
// thread only.
class AutoDialModel : public AlertAccessory, public std::enable_shared_from_this<AutoDialModel> {
public:
    static constexpr int startCount = 10;
    static constexpr int endCount = 1;
    static constexpr std::chrono::seconds tickInterval{1};

    // Over the facade that reconnects; without one the countdown reconnects nothing.
    explicit AutoDialModel(std::shared_ptr<ZephControl> zeph);

    std::shared_ptr<ZephControl> zeph;
    int start = startCount;
    int end = endCount;
    // The countdown text; the full count until the first tick.
    platform::Observable<std::string> message;
    // The 1-second tick while the countdown runs.
    std::shared_ptr<platform::Timer> timer;

    // Starts the ticks; nothing while they run.
    void awake();
    // One tick.
    void updateTime();

    // "alert.iks.UTC.counter.message %@" with the count.
    static std::string counterMessage(int count);
    // The reconnect of the countdown and of the kill-switch alert: a new ongoing connection id
    // (seconds since 1 January 2001 as decimal text), the engine's internet check off, the
    // engine's reconnect of the last connection.
    static void reconnect(ZephControl& zeph);
};
