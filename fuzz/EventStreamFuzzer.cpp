// The body of a server-sent event stream, as the cloud store's listeners read it: the input is
// the bytes the server sends. It is parsed whole (`parseEventStream`), then fed to a parser in
// pieces of many sizes, byte by byte and cut at places drawn from the input; however the bytes
// arrive, the same events come out and the parser ends in the same state. The same holds with a
// small event size limit, where whole events are dropped. A parser that is reset and fed the
// stream again gives the same events.
#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/Property.h"

#include "platform/http/EventStreamParser.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using fuzzsupport::require;
using platform::EventStreamParser;
using platform::ServerSentEvent;

struct Outcome {
    std::vector<ServerSentEvent> events;
    std::optional<std::chrono::milliseconds> retry;
    std::string lastEventId;
    bool overflowed = false;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Feeds the stream in pieces whose sizes `next` gives, and what the parser made of it.
template <class Sizes>
Outcome fed(std::string_view stream, std::size_t maxEventSize, Sizes next,
            EventStreamParser* reused = nullptr) {
    EventStreamParser own(maxEventSize);
    EventStreamParser& parser = reused ? *reused : own;
    Outcome outcome;
    while (!stream.empty()) {
        const std::size_t size = std::min<std::size_t>(next(), stream.size());
        auto events = parser.feed(stream.substr(0, size));
        outcome.events.insert(outcome.events.end(), events.begin(), events.end());
        stream.remove_prefix(size);
    }
    outcome.retry = parser.retry();
    outcome.lastEventId = parser.lastEventId();
    outcome.overflowed = parser.overflowed();
    return outcome;
}

Outcome whole(std::string_view stream, std::size_t maxEventSize) {
    return fed(stream, maxEventSize, [&] { return stream.size(); });
}

// Piece sizes from 1 to 64 drawn from the input itself, so the fuzzer steers where cuts fall.
struct DrawnSizes {
    std::string_view stream;
    std::size_t at = 0;
    std::uint32_t state = 2166136261u;

    std::size_t operator()() {
        const auto byte =
            stream.empty() ? 0u : static_cast<unsigned char>(stream[at++ % stream.size()]);
        state = (state ^ byte) * 16777619u;
        return 1 + (state >> 8) % 64;
    }
};

void checkPieces(std::string_view stream, std::size_t maxEventSize) {
    const Outcome expected = whole(stream, maxEventSize);
    for (const std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7)})
        require(fed(stream, maxEventSize, [size] { return size; }) == expected,
                "a stream gives the same events however it is cut");
    require(fed(stream, maxEventSize, DrawnSizes{stream}) == expected,
            "a stream gives the same events however it is cut");
}

// Whether every event of `some` is, in order, an event of `all` with the same type and data
// (the ids differ: the id fields of dropped events are not read).
bool isSubsequence(const std::vector<ServerSentEvent>& some,
                   const std::vector<ServerSentEvent>& all) {
    std::size_t i = 0;
    for (const auto& event : all)
        if (i < some.size() && some[i].type == event.type && some[i].data == event.data)
            ++i;
    return i == some.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto stream = fuzzsupport::text(data, size);
    const auto events = platform::parseEventStream(stream);
    const Outcome expected = whole(stream, EventStreamParser::defaultMaxEventSize);
    require(events == expected.events, "a whole stream parses the same through either entry");
    for (const auto& event : events) {
        require(!event.type.empty() && event.type.find_first_of("\r\n") == std::string::npos,
                "an event type is one line");
        require(event.data.find('\r') == std::string::npos, "event data has no line ends but LF");
        require(event.lastEventId.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos,
                "an event id is one line without NUL");
        require(event.lastEventId.size() <= EventStreamParser::maxEventIdSize,
                "an event id is no longer than the parser keeps");
    }
    require(!expected.overflowed, "a short stream drops no event");

    checkPieces(stream, EventStreamParser::defaultMaxEventSize);
    constexpr std::size_t smallLimit = 24;
    checkPieces(stream, smallLimit);
    const Outcome limited = whole(stream, smallLimit);
    require(isSubsequence(limited.events, events), "a size limit only drops whole events");

    EventStreamParser parser;
    parser.feed(stream);
    parser.reset();
    const Outcome again = fed(
        stream, EventStreamParser::defaultMaxEventSize, [&] { return stream.size(); }, &parser);
    require(again.events.size() == events.size(), "a reset parser reads the stream again");
    for (std::size_t i = 0; i < events.size(); ++i)
        require(again.events[i].type == events[i].type && again.events[i].data == events[i].data,
                "a reset parser reads the stream again");
    return 0;
}
