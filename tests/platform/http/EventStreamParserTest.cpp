#include "platform/http/EventStreamParser.h"

#include <gtest/gtest.h>

using platform::EventStreamParser;
using platform::ServerSentEvent;

namespace {

std::vector<ServerSentEvent> feedInPieces(std::string_view text, std::size_t pieceSize,
                                          std::size_t maxEventSize = 1 << 20) {
    EventStreamParser parser(maxEventSize);
    std::vector<ServerSentEvent> events;
    for (std::size_t at = 0; at < text.size(); at += pieceSize)
        for (auto& event : parser.feed(text.substr(at, pieceSize)))
            events.push_back(std::move(event));
    return events;
}

} // namespace

TEST(EventStreamParser, ParsesTheStreamFormatWhateverThePieces) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<ServerSentEvent> events;
    };
    constexpr char nulId[] = "id: 1\ndata: a\n\nid: 2\0x\ndata: b\n\n";
    const std::string withNul(nulId, sizeof nulId - 1);
    const std::vector<Case> cases = {
        {"type, data and id",
         "id: 7\nevent: state\ndata: {\"a\":1}\n\n",
         {{"state", "{\"a\":1}", "7"}}},
        {"default type, lines joined",
         "data: one\ndata:two\ndata\n\n",
         {{"message", "one\ntwo\n", ""}}},
        {"CRLF and CR line ends",
         "data: a\r\n\r\ndata: b\r\rdata: c\n\n",
         {{"message", "a", ""}, {"message", "b", ""}, {"message", "c", ""}}},
        {"only the first space goes", "data:  two spaces\n\n", {{"message", " two spaces", ""}}},
        {"comments and unknown fields are skipped",
         ": hello\nfoo: bar\ndata: x\n\n",
         {{"message", "x", ""}}},
        {"no data, no event; the type does not carry over",
         "event: state\n\ndata: y\n\n",
         {{"message", "y", ""}}},
        {"an unfinished event is not dispatched", "data: z\n", {}},
        {"a leading byte-order mark",
         "\xEF\xBB\xBF"
         "data: m\n\n",
         {{"message", "m", ""}}},
        {"the id carries over; one with NUL is ignored",
         withNul,
         {{"message", "a", "1"}, {"message", "b", "1"}}},
        {"an id over the size kept is ignored; one at it is kept",
         "id: 1\ndata: a\n\nid: " + std::string(EventStreamParser::maxEventIdSize + 1, 'x') +
             "\ndata: b\n\nid: " + std::string(EventStreamParser::maxEventIdSize, 'y') +
             "\ndata: c\n\n",
         {{"message", "a", "1"},
          {"message", "b", "1"},
          {"message", "c", std::string(EventStreamParser::maxEventIdSize, 'y')}}},
    };
    for (const auto& c : cases)
        for (std::size_t piece :
             {c.text.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{5}})
            EXPECT_EQ(feedInPieces(c.text, piece), c.events) << c.name << ", pieces of " << piece;
}

TEST(EventStreamParser, KeepsOnlyValidRetryFields) {
    EventStreamParser parser;
    parser.feed("retry: 2500\n\n");
    EXPECT_EQ(parser.retry(), std::chrono::milliseconds(2500));
    parser.feed("retry: 1e3\nretry: -5\nretry:\nretry: 99999999999999999999999\n\n");
    EXPECT_EQ(parser.retry(), std::chrono::milliseconds(2500));
}

TEST(EventStreamParser, DropsAnOversizedEventAndCarriesOn) {
    const std::string big(200, 'x');
    // A CRLF cut after its CR must still be one line end, or the blank line that ends the
    // dropped event is missed and the next event is dropped too.
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        const std::string text =
            "data: " + big + eol + "data: more" + eol + eol + "data: small" + eol + eol;
        for (std::size_t piece : {text.size(), std::size_t{1}, std::size_t{7}}) {
            SCOPED_TRACE(testing::Message()
                         << "line end of " << eol.size() << " bytes, pieces of " << piece);
            EventStreamParser parser(64);
            std::vector<ServerSentEvent> events;
            for (std::size_t at = 0; at < text.size(); at += piece)
                for (auto& event : parser.feed(std::string_view(text).substr(at, piece)))
                    events.push_back(event);
            EXPECT_EQ(events, (std::vector<ServerSentEvent>{{"message", "small", ""}}));
            EXPECT_TRUE(parser.overflowed());
            parser.reset();
            EXPECT_FALSE(parser.overflowed());
        }
    }
}

TEST(EventStreamParser, ResetStartsANewStreamAndKeepsTheLastId) {
    EventStreamParser parser;
    parser.feed("id: 4\ndata: half");
    parser.reset();
    EXPECT_EQ(parser.feed("data: whole\n\n"),
              (std::vector<ServerSentEvent>{{"message", "whole", "4"}}));
}
