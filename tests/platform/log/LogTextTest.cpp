#include "platform/log/LogText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using platform::addressesForLog;
using platform::addressForLog;
using platform::excerpt;
using platform::lineOfExcerpts;

namespace {

using Cases = std::vector<std::pair<std::string, std::string>>;

} // namespace

TEST(LogText, AnExcerptHoldsAtMostEightyCharactersWithWhatBreaksALineEscaped) {
    const std::string eighty(80, 'a');
    const std::string accents = [] {
        std::string text;
        for (int i = 0; i < 80; ++i)
            text += "é";
        return text;
    }();
    const Cases cases = {
        {"", ""},
        {"plain text", "plain text"},
        {eighty, eighty},
        {eighty + "b", eighty + "…"},
        {std::string(60293, 'a'), eighty + "…"},
        // A character of several bytes counts once and is never cut through.
        {accents, accents},
        {accents + "é", accents + "…"},
        {std::string(79, 'a') + "😀x", std::string(79, 'a') + "😀…"},
        {"line\nbreak\r\n\ttab", "line\\nbreak\\r\\n\\ttab"},
        {"escape \x1b[31mred\x7f", "escape \\x1b[31mred\\x7f"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        // C1 controls, separators and bidirectional marks that make a line read otherwise.
        {"next\xc2\x85line", "next\\u{0085}line"},
        {"a\xe2\x80\xa8z", "a\\u{2028}z"},
        {"file\xe2\x80\xaetxt.exe", "file\\u{202e}txt.exe"},
        {"\xe2\x81\xa6isolate\xe2\x81\xa9", "\\u{2066}isolate\\u{2069}"},
        // Bytes that are not UTF-8: stray, cut short, overlong, a surrogate, past U+10FFFF.
        {"bad\xff", "bad\\xff"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xc0\x80", "\\xc0\\x80"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        // Ordinary text beyond ASCII stays as it is.
        {"Zürich – 東京", "Zürich – 東京"},
        // A backslash is escaped too, so that no text reads as another's escape.
        {"C:\\temp\\new", "C:\\\\temp\\\\new"},
        {"line\\nbreak", "line\\\\nbreak"},
        {"\\x1b \\u{202e}", "\\\\x1b \\\\u{202e}"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(excerpt(text), expected) << text.substr(0, 100);
    // Each byte that is not UTF-8 counts as one character, and so does a backslash.
    EXPECT_EQ(excerpt(std::string(100, '\xff')).size(), 80u * 4 + std::string("…").size());
    EXPECT_EQ(excerpt(std::string(100, '\\')), std::string(160, '\\') + "…");
    EXPECT_EQ(excerpt("abcdef", 3), "abc…");
}

TEST(LogText, AnExcerptInALineIsNotEscapedAgain) {
    // A line feed and the two characters "\n" of a client's, quoted in one of our lines, which
    // then passes through the stages that bound it and keep it a line.
    const std::string line =
        "refused: \"" + excerpt("a\nb") + "\" and \"" + excerpt("a\\nb") + "\"";
    EXPECT_EQ(line, "refused: \"a\\nb\" and \"a\\\\nb\"");
    EXPECT_EQ(lineOfExcerpts(lineOfExcerpts(line, 512)), line);
    // Every escape an excerpt writes stays as it is.
    for (const std::string text : {"\\ \n \r \t \x1b \xff \xe2\x80\xae", "C:\\temp\\new"})
        EXPECT_EQ(lineOfExcerpts(excerpt(text)), excerpt(text)) << text;
    // What is not an excerpt still ends up one line; a backslash of no escape stays.
    EXPECT_EQ(lineOfExcerpts("ours\nand \\q\x1b"), "ours\\nand \\q\\x1b");
    EXPECT_EQ(lineOfExcerpts("cut \\u{20 \\x1"), "cut \\u{20 \\x1");
    // An escape counts as the one character it stands for and is never cut through.
    EXPECT_EQ(lineOfExcerpts("ab\\u{202e}cd", 3), "ab\\u{202e}…");
    EXPECT_EQ(lineOfExcerpts("ab\\\\cd", 3), "ab\\\\…");
    EXPECT_EQ(lineOfExcerpts("a\nb", 2), "a\\n…");
}

TEST(LogText, AnAddressIsNamedByItsSchemeHostAndPath) {
    const Cases cases = {
        {"https://www.velmora.test/applinks/ticketdetails?version=4.3&sUsername=alice&uuid=u-1&"
         "token=0123abcd&ticketid=48213",
         "https://www.velmora.test/applinks/ticketdetails"},
        {"https://www.velmora.test/applinks/tickets#top",
         "https://www.velmora.test/applinks/tickets"},
        {"https://alice:secret@www.velmora.test/page", "https://www.velmora.test/page"},
        {"https://alice@www.velmora.test", "https://www.velmora.test"},
        {"http://127.0.0.1:8471/applinks/home?token=x", "http://127.0.0.1:8471/applinks/home"},
        {"https://[::1]:8471/p?q", "https://[::1]:8471/p"},
        {"HTTPS://WWW.Velmora.test/Page", "HTTPS://WWW.Velmora.test/Page"},
        {"https://www.velmora.test?token=x", "https://www.velmora.test"},
        {"mailto:support@velmora.test?subject=Hi&body=uuid%20u-1", "mailto:support@velmora.test"},
        {"file:///etc/hostname", "file:///etc/hostname"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"www.velmora.test/page?token=x", "www.velmora.test/page"},
        {"https://www.velmora.test/a\nb", "https://www.velmora.test/a\\nb"},
        {"data:text/html," + std::string(200, 'x'), "data:text/html," + std::string(65, 'x') + "…"},
        {"", ""},
    };
    for (const auto& [address, expected] : cases)
        EXPECT_EQ(addressForLog(address), expected) << address;
}

TEST(LogText, EveryAddressInAMessageLosesItsQuery) {
    const Cases cases = {
        {"Unable to detect a web browser to launch "
         "'https://www.velmora.test/applinks/tickets?sUsername=alice&uuid=u-1&token=abc'",
         "Unable to detect a web browser to launch 'https://www.velmora.test/applinks/tickets'"},
        {"Launch failed (xdg-open https://alice:pw@www.velmora.test/a?token=abc)",
         "Launch failed (xdg-open https://www.velmora.test/a)"},
        // A quote mark inside the query does not end it.
        {"launch 'https://h.test/p?name=o'brien&token=abc' now", "launch 'https://h.test/p' now"},
        {"two: https://a.test/x?t=1 and \"http://b.test/y#frag\".",
         "two: https://a.test/x and \"http://b.test/y\"."},
        {"js: fetch failed: https://h.test/api", "js: fetch failed: https://h.test/api"},
        {"no address :// here", "no address :// here"},
        // Escaped once, the addresses and the rest alike, however often it is passed on.
        {"failed:\n https://h.test/a\\b?t=1 \\n", "failed:\\n https://h.test/a\\\\b \\\\n"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(addressesForLog(text), expected) << text;
        EXPECT_EQ(lineOfExcerpts(addressesForLog(text)), expected) << text;
    }
}
