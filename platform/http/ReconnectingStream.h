#pragma once

#include "platform/dispatch/Executor.h"
#include "platform/http/HttpClient.h"

#include <chrono>
#include <functional>
#include <memory>

namespace platform {

// A stream request (HttpClient::stream) that is opened again whenever it ends, after a delay
// that doubles with each attempt that fails (up to a maximum) and starts again from the initial
// delay once a stream has stayed open with a 2xx status for `healthyAfter` - unless that stream
// ended for an event over its size cap, or the reader refuses what the streams send. An attempt
// that fails to open, or a stream that ends sooner, counts as failed. Every handler runs on the
// executor, and every call must be made there.
//
// A stream that ends with a transport failure says why in one line. Later ends for the same
// cause are counted instead, and one line per `repeatedEndsLogInterval` says how many there
// were; the count still open when the object goes is told then.
class ReconnectingStream {
public:
    // How long a stream must stay open to count as healthy: a front end that answers and then
    // drops the connection every few seconds makes the back-off grow as failures do.
    static constexpr SteadyClock::duration healthyAfter = std::chrono::seconds(30);
    // How often ends for a cause already told are summed up in a line.
    static constexpr SteadyClock::duration repeatedEndsLogInterval = std::chrono::minutes(5);

    struct Backoff {
        SteadyClock::duration initial = std::chrono::seconds(1);
        SteadyClock::duration maximum = std::chrono::seconds(60);
        double multiplier = 2.0;
    };

    struct Handlers {
        // The request of each attempt (built anew, so it can carry the current credentials).
        std::function<HttpRequest()> makeRequest;
        // The header of an attempt's response.
        std::function<void(const HttpResponse& head)> opened;
        // Each body piece of the current attempt.
        std::function<void(std::string piece)> data;
        // In place of `data`: the current attempt's 2xx body read as an event stream (see
        // HttpStream::events).
        std::function<void(EventStreamUpdate update)> events;
        // With `events`: the largest event taken; a larger one ends the attempt, which counts
        // as failed.
        std::size_t maxEventSize = EventStreamParser::defaultMaxEventSize;
        // With `events`: the bound on what is read but not yet handled (HttpStream::maxUnhandled).
        std::size_t maxUnhandled = 0;
        // An attempt ended (its result: a transport failure, or the response the server ended).
        // Returning false stops reconnecting.
        std::function<bool(const HttpResult& result)> ended;
    };

    ReconnectingStream(HttpClient& client, std::shared_ptr<Executor> executor, Handlers handlers,
                       Backoff backoff);
    // Stops.
    ~ReconnectingStream();
    ReconnectingStream(const ReconnectingStream&) = delete;
    ReconnectingStream& operator=(const ReconnectingStream&) = delete;

    // Opens the first attempt now. Does nothing while running.
    void start();
    // Cancels the attempt in flight and any planned one; no handler runs after this.
    void stop();
    bool isRunning() const;

    // Replaces the initial delay (an event stream's "retry" field); the back-off grows from it.
    void setInitialDelay(SteadyClock::duration delay);
    // Whether the reader refuses what the streams send. While it does, an attempt that opened
    // counts as failed too, so the delay keeps growing; the reader clears it once content is
    // taken again, which starts the back-off afresh (and brings forward an attempt planned
    // later).
    void setContentRefused(bool refused);
    // For a reader that handles what an attempt brought only after the attempt has ended
    // (events decoded elsewhere): called from `ended`, it holds the next attempt back until
    // releaseNextAttempt() with the returned mark, so that setContentRefused() has heard about
    // all of the attempt's content when the attempt is judged.
    std::size_t holdNextAttempt();
    // Judges the ended attempt and plans the next one; nothing unless that attempt is held.
    void releaseNextAttempt(std::size_t mark);
    // Attempts opened so far.
    std::size_t attempts() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace platform
