/*
 * Checks the framing of a byte stream: encodeFrame puts a four-byte big-endian length before the
 * payload, and FrameDecoder gathers appended pieces and hands out whole frames. One test cuts the
 * same stream at every piece size, the other crosses the decoder's size limit.
 */
#include "platform/ipc/FrameCodec.h"

#include <gtest/gtest.h>

using platform::ipc::encodeFrame;
using platform::ipc::FrameDecoder;

TEST(FrameCodec, FramesSurviveAnySplitOfTheStream) {
    const std::string stream = encodeFrame("first") + encodeFrame("") + encodeFrame("third");
    EXPECT_EQ(encodeFrame("ab"), std::string("\0\0\0\2ab", 6));
    for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
        FrameDecoder decoder;
        std::vector<std::string> frames;
        for (std::size_t at = 0; at < stream.size(); at += piece) {
            decoder.append(std::string_view(stream).substr(at, piece));
            while (decoder.hasFrame())
                frames.push_back(*decoder.next());
            // Once the whole frames are drained, a partial one must yield nothing rather than a
            // cut payload.
            EXPECT_FALSE(decoder.next());
        }
        EXPECT_EQ(frames, (std::vector<std::string>{"first", "", "third"})) << piece;
        EXPECT_EQ(decoder.pendingBytes(), 0u);
    }
}

TEST(FrameCodec, AnOversizedFrameBreaksTheStreamForGood) {
    FrameDecoder decoder(16);
    decoder.append(encodeFrame(std::string(16, 'x')));
    EXPECT_EQ(decoder.next(), std::string(16, 'x'));
    // 17 bytes pass the limit of 16 by one, and the valid frame behind them is lost too.
    decoder.append(encodeFrame(std::string(17, 'x')) + encodeFrame("next"));
    EXPECT_TRUE(decoder.hasFrame()); // there is something to find out at once
    EXPECT_FALSE(decoder.next());
    EXPECT_FALSE(decoder.hasFrame());
    EXPECT_TRUE(decoder.broken());
    decoder.append(encodeFrame("later"));
    EXPECT_FALSE(decoder.next());
}
