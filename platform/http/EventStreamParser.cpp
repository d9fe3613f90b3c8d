/*
 * Cuts incoming bytes into lines and gathers their fields into events, keeping what is unfinished
 * in members between calls. feed() finds the line ends and checks the size cap; line() splits a
 * finished line or, when it is blank, emits the event; field() stores the values. A long data line
 * takes a shorter path, its value going directly into data_ as it arrives. Calls must follow the
 * order of the stream, since each continues where the last one stopped.
 */
#include "platform/http/EventStreamParser.h"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
}

EventStreamParser::EventStreamParser(std::size_t maxEventSize) : maxEventSize_(maxEventSize) {}

// Clears the state of the line and event being read. The last id, the last retry value and the
// size cap stay.
void EventStreamParser::reset() {
    pending_.clear();
    partialLine_ = false;
    afterCR_ = false;
    atStart_ = true;
    discarding_ = false;
    dataLine_ = false;
    lineSize_ = 0;
    eventSize_ = 0;
    type_.clear();
    data_.clear();
    hasData_ = false;
    overflowed_ = false;
}

std::vector<ServerSentEvent> EventStreamParser::feed(std::string_view bytes) {
    std::vector<ServerSentEvent> events;
    if (atStart_) {
        // The mark may itself arrive in pieces: wait until three bytes are there.
        pending_.append(bytes);
        // Waits only while the bytes could still become the mark: EF BB is held back, whereas a
        // first byte "d" goes on at once.
        if (pending_.size() < byteOrderMark.size() && byteOrderMark.starts_with(pending_))
            return events;
        // Cleared before the call below, so feed() re-enters itself only once and then takes the
        // normal path.
        atStart_ = false;
        std::string start = std::move(pending_);
        pending_.clear();
        std::string_view rest = start;
        if (rest.starts_with(byteOrderMark))
            rest.remove_prefix(byteOrderMark.size());
        return feed(rest);
    }
    while (!bytes.empty()) {
        if (afterCR_ && bytes.front() == '\n') {
            // The LF of a CRLF cut after its CR: that line has ended already.
            afterCR_ = false;
            bytes.remove_prefix(1);
            continue;
        }
        afterCR_ = false;
        const auto end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            partialLine_ = true;
            if (!discarding_) {
                if (dataLine_) {
                    data_.append(bytes);
                    lineSize_ += bytes.size();
                } else {
                    pending_.append(bytes);
                    startDataLine();
                }
                // Checked on unfinished lines too, so a line that never ends cannot grow the
                // buffers without bound.
                if (eventSize_ + unfinishedLine() > maxEventSize_) {
                    discarding_ = true;
                    overflowed_ = true;
                    dropUnfinishedLine();
                }
            }
            break;
        }
        // A line end at position 0 is a blank line only if no earlier piece brought bytes of that
        // line: "data: x" followed by "\n" in the next piece ends a data line, not the event.
        const bool blank = end == 0 && !partialLine_;
        partialLine_ = false;
        // A blank line passes even while discarding, because line() must see it to end the dropped
        // event and start afresh.
        if (!blank && (discarding_ || eventSize_ + unfinishedLine() + end > maxEventSize_)) {
            overflowed_ = overflowed_ || !discarding_;
            discarding_ = true;
            dropUnfinishedLine();
        } else if (dataLine_) {
            data_.append(bytes.substr(0, end));
            data_.push_back('\n');
            // lineSize_ includes the field name, so the count does not depend on the cuts: "data:
            // he" then "llo" adds 8 + 3 = 11, as "data: hello" in one piece does.
            eventSize_ += lineSize_ + end;
            dataLine_ = false;
        } else if (pending_.empty()) {
            line(bytes.substr(0, end), events);
        } else {
            pending_.append(bytes.substr(0, end));
            std::string text = std::move(pending_);
            pending_.clear();
            line(text, events);
        }
        afterCR_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
    }
    return events;
}

void EventStreamParser::startDataLine() {
    // "data:" and the character after it (a space that is not part of the value, or the value's
    // first).
    constexpr std::string_view field = "data:";
    // With just "data:" held, it is still open whether a space to be skipped follows, so the line
    // stays pending for one more byte.
    if (pending_.size() <= field.size() || !pending_.starts_with(field))
        return;
    std::string_view value = std::string_view(pending_).substr(field.size());
    if (value.front() == ' ')
        value.remove_prefix(1);
    data_.append(value);
    hasData_ = true;
    lineSize_ = pending_.size();
    dataLine_ = true;
    pending_.clear();
}

std::size_t EventStreamParser::unfinishedLine() const {
    return dataLine_ ? lineSize_ : pending_.size();
}

void EventStreamParser::dropUnfinishedLine() {
    pending_.clear();
    // Swapping with a new string gives the memory back, which clear() need not do.
    if (dataLine_)
        std::string().swap(data_); // the event is dropped whole
    dataLine_ = false;
}

void EventStreamParser::line(std::string_view text, std::vector<ServerSentEvent>& out) {
    if (text.empty()) {
        if (!discarding_ && hasData_) {
            ServerSentEvent event;
            if (!type_.empty())
                event.type = type_;
            event.data = std::move(data_);
            // Each data line appended a "\n", so the last one is surplus: lines "a" and "b" are
            // held as "a\nb\n" and leave as "a\nb".
            if (!event.data.empty() && event.data.back() == '\n')
                event.data.pop_back();
            event.lastEventId = lastEventId_;
            out.push_back(std::move(event));
        }
        discarding_ = false;
        eventSize_ = 0;
        type_.clear();
        data_.clear();
        hasData_ = false;
        return;
    }
    if (discarding_)
        return;
    // Comment lines count towards the cap as well, until a blank line sets the count back to zero.
    eventSize_ += text.size();
    if (text.front() == ':')
        return;
    const auto colon = text.find(':');
    // A line without a colon is a field name with an empty value: "data" alone adds an empty data
    // line.
    if (colon == std::string_view::npos) {
        field(text, {});
        return;
    }
    std::string_view value = text.substr(colon + 1);
    if (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    field(text.substr(0, colon), value);
}

// Names other than these four are ignored. An id takes effect at once, even if its event has no
// data and is never emitted.
void EventStreamParser::field(std::string_view name, std::string_view value) {
    if (name == "event") {
        type_ = value;
    } else if (name == "data") {
        data_.append(value);
        data_.push_back('\n');
        hasData_ = true;
    } else if (name == "id") {
        if (value.size() <= maxEventIdSize && value.find('\0') == std::string_view::npos)
            lastEventId_ = value;
    } else if (name == "retry") {
        if (value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return;
        std::int64_t milliseconds = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), milliseconds);
        // A number too large for 64 bits fails here and leaves the previous retry value in place.
        if (error == std::errc() && end == value.data() + value.size())
            retry_ = std::chrono::milliseconds(milliseconds);
    }
}

// An event at the end of the text that no blank line follows is not returned.
std::vector<ServerSentEvent> parseEventStream(std::string_view text) {
    EventStreamParser parser;
    return parser.feed(text);
}

} // namespace platform
