/*
 * Tests counting, cutting and blank checks on UTF-8 text, where the unit is the character a reader
 * sees and not the byte or code point. The sample strings each form one such character from
 * several code points, and the tests join them with plain letters so that expected byte lengths
 * follow from the sizes noted beside them.
 */
#include "platform/text/Graphemes.h"

#include <gtest/gtest.h>

#include <string>

using namespace platform::text;

namespace {

const std::string thumbsUpDark = "\U0001F44D\U0001F3FF";                 // 8 bytes
const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // 18 bytes
const std::string eAcute = "e\u0301";                                    // 3 bytes
const std::string flag = "\U0001F1E9\U0001F1EA";                         // 8 bytes

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

TEST(Graphemes, UserPerceivedCharactersCountAsOne) {
    struct Case {
        std::string text;
        std::size_t count;
    };
    // Bytes that are not valid UTF-8 count one each, so \xff\xfe gives 2, and any number of
    // combining marks stays with its base letter.
    const Case cases[] = {
        {"", 0},         {"abc", 3},    {thumbsUpDark, 1},    {family, 1},
        {eAcute, 1},     {flag, 1},     {"\r\n", 1},          {"a" + eAcute + "b", 3},
        {"\xff\xfe", 2}, {"\u00e9", 1}, {"ä\u0308\u0308", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graphemeCount(c.text), c.count) << c.text;
}

TEST(Graphemes, APrefixNeverSplitsACharacter) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::size_t bytes;
        bool whole;
    };
    // The limit counts characters and bytes is where the cut falls: two families of 18 bytes end
    // at 36. The flag whole tells whether the entire text fitted, so it is true for an empty text
    // and false for a limit of 0 on "abc".
    const Case cases[] = {
        {repeated("x", 1500), 1500, 1500, true},
        {repeated("x", 1501), 1500, 1500, false},
        {repeated("x", 1499) + thumbsUpDark, 1500, 1499 + 8, true},
        {repeated("x", 1499) + thumbsUpDark + "y", 1500, 1499 + 8, false},
        {repeated("x", 1499) + eAcute + eAcute, 1500, 1499 + 3, false},
        {repeated(family, 3), 2, 36, false},
        {"abc", 0, 0, false},
        {"", 5, 0, true},
    };
    for (const auto& c : cases) {
        const auto prefix = graphemePrefix(c.text, c.limit);
        EXPECT_EQ(prefix.bytes, c.bytes) << c.text.size() << " bytes, limit " << c.limit;
        EXPECT_EQ(prefix.whole, c.whole) << c.text.size() << " bytes, limit " << c.limit;
    }
}

TEST(Graphemes, AMegabytePasteIsCutAtTheLimit) {
    // One piece is 2 + 3 + 8 = 13 bytes and 4 characters, so 1500 characters are 375 pieces. The +
    // 1 makes up for the rounded division and takes the text past a megabyte.
    const std::string paste = repeated("ab" + eAcute + thumbsUpDark, 1024 * 1024 / 13 + 1);
    const auto prefix = graphemePrefix(paste, 1500);
    EXPECT_FALSE(prefix.whole);
    EXPECT_EQ(prefix.graphemes, 1500u);
    EXPECT_EQ(prefix.bytes, 375u * 13u);
}

TEST(Graphemes, BlankTexts) {
    EXPECT_TRUE(isBlank(""));
    EXPECT_TRUE(isBlank(" \t\r\n\u00a0\u3000"));
    EXPECT_FALSE(isBlank("  .  "));
    EXPECT_FALSE(isBlank(eAcute));
    // An invalid byte is content, not blank space.
    EXPECT_FALSE(isBlank("\xff"));
}
