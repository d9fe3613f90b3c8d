#include "platform/http/ReconnectingStream.h"

#include "platform/http/HttpError.h"
#include "platform/log/Log.h"
#include "platform/log/LogText.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// "The network connection was lost. (curl 56: Failure when receiving data from the peer)".
std::string cause(const Error& error) {
    std::string text = error.message;
    for (const Error* inner = error.underlying.get(); inner; inner = inner->underlying.get())
        text += " (" + inner->domain + " " + std::to_string(inner->code) + ": " +
                lineOfExcerpts(addressesForLog(inner->message), excerptLength) + ")";
    return text;
}

bool isRefusedRedirect(const Error& error) {
    return error.domain == HttpError::domain && error.code == HttpError::BadUrl &&
           error.underlying && error.underlying->domain == HttpError::refusedRedirectDomain;
}

// What tells the causes of ends apart: the domains and codes of the error and of those under it,
// not their texts, which may hold times or counts - but for a refused redirect's, which names
// where it led.
std::string causeKey(const Error& error) {
    if (isRefusedRedirect(error))
        return error.underlying->message;
    std::string key;
    for (const Error* e = &error; e; e = e->underlying.get())
        key += e->domain + " " + std::to_string(e->code) + ";";
    return key;
}

} // namespace

struct ReconnectingStream::State : std::enable_shared_from_this<State> {
    HttpClient* client;
    std::shared_ptr<Executor> executor;
    Handlers handlers;
    Backoff backoff;

    bool running = false;
    std::uint64_t generation = 0; // moves on at each stop, so late callbacks are dropped
    HttpClient::RequestId request = 0;
    std::string address; // of the current attempt, as a log line names it
    std::shared_ptr<Timer> timer;
    SteadyClock::duration delay{};
    bool openedOk = false;
    bool contentRefused = false;
    bool holding = false;      // the next attempt waits for releaseNextAttempt
    bool endedHealthy = false; // the last attempt that ended had stayed open for healthyAfter,
                               // within the event cap
    SteadyClock::time_point openedAt{};  // of the current attempt, once its 2xx header came
    SteadyClock::time_point plannedAt{}; // of the attempt `timer` starts
    std::size_t attempts = 0;

    // The lines of ends: the first for a cause at once, later ones counted.
    struct EndLog {
        std::string key;              // the cause last told, while its later ends are counted
        std::string line;             // the newest end's line
        std::size_t untold = 0;       // ends of that cause since a line told of them
        std::shared_ptr<Timer> timer; // the next line that sums them up
    } endLog;

    void connect() {
        if (!running)
            return;
        timer.reset();
        ++attempts;
        openedOk = false;
        const std::uint64_t current = generation;
        std::weak_ptr<State> weak = shared_from_this();
        HttpStream stream;
        stream.request = handlers.makeRequest ? handlers.makeRequest() : HttpRequest{};
        address = addressForLog(stream.request.url);
        stream.response = [weak, current](const HttpResponse& head) {
            auto self = weak.lock();
            if (!self || self->generation != current)
                return;
            self->openedOk = head.status >= 200 && head.status < 300;
            self->openedAt = self->executor->now();
            if (self->handlers.opened)
                self->handlers.opened(head);
        };
        stream.maxEventSize = handlers.maxEventSize;
        stream.maxUnhandled = handlers.maxUnhandled;
        if (handlers.events)
            stream.events = [weak, current](EventStreamUpdate update) {
                auto self = weak.lock();
                if (self && self->generation == current)
                    self->handlers.events(std::move(update));
            };
        else
            stream.data = [weak, current](std::string piece) {
                auto self = weak.lock();
                if (self && self->generation == current && self->handlers.data)
                    self->handlers.data(std::move(piece));
            };
        request = client->stream(std::move(stream), executor, [weak, current](HttpResult result) {
            auto self = weak.lock();
            if (self && self->generation == current)
                self->ended(result);
        });
    }

    void ended(const HttpResult& result) {
        request = 0;
        // An event over the cap is the reader's to tell (EventStreamUpdate::overflowed).
        const bool overCap = result.error && result.error->domain == HttpError::domain &&
                             result.error->code == HttpError::DataLengthExceedsMaximum;
        const bool cancelled = result.error && result.error->domain == HttpError::domain &&
                               result.error->code == HttpError::Cancelled;
        if (result.error && !overCap && !cancelled)
            logEnd(*result.error);
        const std::uint64_t current = generation;
        const bool again = handlers.ended ? handlers.ended(result) : true;
        if (!running || generation != current)
            return; // stopped by the handler
        if (!again) {
            holding = false;
            running = false;
            ++generation;
            return;
        }
        // A stream that stayed open starts the back-off afresh, unless the server made the
        // reader end it (an event over the cap) or sends what the reader refuses: that attempt
        // counts as failed, as does one that ended soon after it opened.
        endedHealthy = openedOk && !overCap && executor->now() - openedAt >= healthyAfter;
        if (!holding)
            judge();
    }

    // A refused redirect is told as the client tells one of another request.
    void logEnd(const Error& error) {
        std::string line = isRefusedRedirect(error)
                               ? "HTTP: " + error.underlying->message
                               : "HTTP: the stream " + address + " ended: " + cause(error);
        std::string key = address + " " + causeKey(error);
        if (!endLog.key.empty() && key == endLog.key) {
            ++endLog.untold;
            endLog.line = std::move(line);
            return;
        }
        tellRepeatedEnds();
        printLine(line);
        endLog.key = std::move(key);
        endLog.line = std::move(line);
        planEndSummary();
    }

    void planEndSummary() {
        if (endLog.timer)
            endLog.timer->invalidate();
        std::weak_ptr<State> weak = shared_from_this();
        endLog.timer = executor->postAfter(repeatedEndsLogInterval, [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            self->endLog.timer.reset();
            if (self->endLog.untold == 0) {
                self->endLog.key.clear(); // a whole interval without such an end: tell the next
                return;
            }
            self->tellRepeatedEnds();
            self->planEndSummary();
        });
    }

    void tellRepeatedEnds() {
        if (endLog.untold == 0)
            return;
        printLine(endLog.line + " - " + std::to_string(endLog.untold) +
                  (endLog.untold == 1 ? " more time" : " more times") + " since last told");
        endLog.untold = 0;
    }

    void judge() {
        holding = false;
        if (endedHealthy && !contentRefused)
            delay = backoff.initial;
        plan();
    }

    // Plans the next attempt after the current delay, which grows for the one after.
    void plan() {
        const auto wait = delay;
        const auto grown = std::chrono::duration_cast<SteadyClock::duration>(
            delay * std::max(1.0, backoff.multiplier));
        delay = std::min(std::max(grown, backoff.initial), backoff.maximum);
        if (timer)
            timer->invalidate();
        plannedAt = executor->now() + wait;
        const std::uint64_t current = generation;
        std::weak_ptr<State> weak = shared_from_this();
        timer = executor->postAfter(wait, [weak, current] {
            auto self = weak.lock();
            if (self && self->generation == current)
                self->connect();
        });
    }

    void setContentRefused(bool refused) {
        if (std::exchange(contentRefused, refused) == refused || refused)
            return;
        // Content taken again (its attempt may have ended already, waiting long): the back-off
        // starts afresh.
        delay = backoff.initial;
        if (running && timer && plannedAt > executor->now() + delay)
            plan();
    }

    void stop() {
        holding = false;
        if (!running)
            return;
        running = false;
        ++generation;
        if (timer)
            timer->invalidate();
        timer.reset();
        if (request)
            client->cancel(std::exchange(request, 0));
    }
};

ReconnectingStream::ReconnectingStream(HttpClient& client, std::shared_ptr<Executor> executor,
                                       Handlers handlers, Backoff backoff)
    : state_(std::make_shared<State>()) {
    state_->client = &client;
    state_->executor = std::move(executor);
    state_->handlers = std::move(handlers);
    state_->backoff = backoff;
    state_->delay = backoff.initial;
}

ReconnectingStream::~ReconnectingStream() {
    stop();
    state_->tellRepeatedEnds();
    if (state_->endLog.timer)
        state_->endLog.timer->invalidate();
}

void ReconnectingStream::start() {
    if (state_->running)
        return;
    state_->running = true;
    state_->holding = false;
    state_->delay = state_->backoff.initial;
    state_->connect();
}

void ReconnectingStream::stop() {
    state_->stop();
}

bool ReconnectingStream::isRunning() const {
    return state_->running;
}

void ReconnectingStream::setInitialDelay(SteadyClock::duration delay) {
    state_->backoff.initial = std::min(delay, state_->backoff.maximum);
}

void ReconnectingStream::setContentRefused(bool refused) {
    state_->setContentRefused(refused);
}

std::size_t ReconnectingStream::holdNextAttempt() {
    state_->holding = true;
    return state_->attempts;
}

void ReconnectingStream::releaseNextAttempt(std::size_t mark) {
    auto& state = *state_;
    // An attempt held still has no timer: one has been planned meanwhile only after a stop.
    if (!state.holding || mark != state.attempts || !state.running || state.timer)
        return;
    state.judge();
}

std::size_t ReconnectingStream::attempts() const {
    return state_->attempts;
}

} // namespace platform
