#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One event of a text/event-stream body.
struct ServerSentEvent {
    std::string type = "message"; // the "event" field, "message" when none was given
    std::string data;             // the "data" lines joined with "\n"
    std::string lastEventId;      // the last "id" kept on the stream so far

    friend bool operator==(const ServerSentEvent&, const ServerSentEvent&) = default;
};

// The incremental parser of an event stream (the HTML Living Standard's "text/event-stream"
// interpretation): bytes go in in pieces of any size, complete events come out. Lines end in
// CRLF, LF or CR (also when split across pieces); a leading byte-order mark is skipped; lines
// beginning with ":" are comments; an event is dispatched at a blank line and only when it has
// data. An event whose lines grow beyond `maxEventSize` bytes is dropped whole (overflowed()
// then answers true) and parsing carries on at the next event. An "id" longer than
// `maxEventIdSize` bytes is ignored, as one holding NUL is: every later event carries a copy of
// the last id kept. Pure: no I/O, no clock.
class EventStreamParser {
public:
    static constexpr std::size_t defaultMaxEventSize = 32 * 1024 * 1024;
    static constexpr std::size_t maxEventIdSize = 1024;

    explicit EventStreamParser(std::size_t maxEventSize = defaultMaxEventSize);

    // The events completed by these bytes, in order.
    std::vector<ServerSentEvent> feed(std::string_view bytes);

    // The last valid "retry" field (whole milliseconds), if any.
    std::optional<std::chrono::milliseconds> retry() const { return retry_; }
    const std::string& lastEventId() const { return lastEventId_; }
    // Whether an event was dropped for its size since the last reset.
    bool overflowed() const { return overflowed_; }
    // The bytes held of the event being read: its lines so far and the unfinished line.
    std::size_t buffered() const { return pending_.size() + type_.size() + data_.size(); }

    // Back to the start of a new stream; the last event id is kept, as a reconnection does.
    void reset();

private:
    void line(std::string_view text, std::vector<ServerSentEvent>& out);
    void field(std::string_view name, std::string_view value);
    // Once an unfinished line shows itself a "data" field, the rest of its value goes straight
    // to the event's data (a long one is held once, not also as a line).
    void startDataLine();
    std::size_t unfinishedLine() const;
    void dropUnfinishedLine();

    std::size_t maxEventSize_;
    std::string pending_;      // an unfinished line
    bool partialLine_ = false; // bytes of the current line were seen (kept or dropped)
    bool afterCR_ = false;     // the last byte fed was a CR (a following LF belongs to it)
    bool atStart_ = true;      // no byte of the stream seen yet (for the byte-order mark)
    bool discarding_ = false;  // the current event overflowed
    bool dataLine_ = false;    // the unfinished line is a data field, its value read into data_
    std::size_t lineSize_ = 0; // the bytes of that line so far
    std::size_t eventSize_ = 0;
    std::string type_;
    std::string data_;
    bool hasData_ = false;
    std::string lastEventId_;
    std::optional<std::chrono::milliseconds> retry_;
    bool overflowed_ = false;
};

// What the events of an update count against their stream's bound while they are not handled.
class UnhandledEvents {
public:
    virtual ~UnhandledEvents() = default;
    // From now on they count `bytes`: the memory of what they have become, in place of their
    // text. Any thread.
    virtual void recount(std::size_t bytes) = 0;
};

// What a piece of an event stream changed, as a stream read elsewhere hands it over.
struct EventStreamUpdate {
    std::vector<ServerSentEvent> events;
    std::optional<std::chrono::milliseconds> retry; // the stream's last valid "retry" so far
    bool overflowed = false; // an event was over the size cap (HttpStream ends the stream)
    // Keeps the events counted against the stream's bound on what is read but not yet handled
    // (HttpStream::maxUnhandled) until the last copy of it goes: by their bytes, or what
    // recount() says they take once they have become something else (decoded, say).
    std::shared_ptr<UnhandledEvents> hold;
};

// Parses a whole stream text at once.
std::vector<ServerSentEvent> parseEventStream(std::string_view text);

} // namespace platform
