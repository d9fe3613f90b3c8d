/*
 * Tests the digest, base64, random number and identifier helpers. Digests and base64 are compared
 * with fixed answers, while the random helpers are checked for range, form and absence of repeats,
 * also across a fork.
 */
#include "platform/crypto/Crypto.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::crypto;

TEST(Crypto, Md5HexOfKnownInputs) {
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // U+20AC is three UTF-8 bytes; the digest covers all of them.
    EXPECT_EQ(md5Hex("\xE2\x82\xAC"), md5Hex(std::string("\xE2\x82\xAC", 3)));
    // A digest that stopped after the first byte would make these two equal.
    EXPECT_NE(md5Hex("\xE2\x82\xAC"), md5Hex("\xE2"));
}

TEST(Crypto, StrictBase64AcceptsOnlyCanonicalStandardText) {
    // An empty optional marks text that must be refused, which keeps it apart from "" decoding to
    // an empty string.
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    // "Zg==" and "Zh==" would both give "f" in a lax decoder: "g" is 100000 and "h" is 100001, and
    // the last four bits are dropped. Only the spelling with zeros there is canonical.
    const Case cases[] = {
        {"", std::string()},
        {"Zg==", std::string("f")},
        {"Zm8=", std::string("fo")},
        {"Zm9v", std::string("foo")},
        {"+/+/", std::string("\xfb\xff\xbf")},
        {"Zm9v\n", std::nullopt},      // line break
        {" Zm9v", std::nullopt},       // white space
        {"Zm9", std::nullopt},         // missing padding
        {"Zg=", std::nullopt},         // short padding
        {"Z===", std::nullopt},        // too much padding
        {"Zg==Zg==", std::nullopt},    // data after padding
        {"Zh==", std::nullopt},        // non-zero dropped bits
        {"Zm-_", std::nullopt},        // URL alphabet
        {"Zm9v!A==", std::nullopt},    // outside the alphabet
    };
    for (const auto& c : cases) {
        auto result = base64DecodeStrict(c.text);
        if (!c.decoded) {
            EXPECT_FALSE(result) << c.text;
            continue;
        }
        ASSERT_TRUE(result) << c.text;
        EXPECT_EQ(std::string(result->begin(), result->end()), *c.decoded) << c.text;
        // Encoding must restore the very same text, so each accepted value has one spelling.
        EXPECT_EQ(base64Encode(*c.decoded), c.text);
    }
}

TEST(Crypto, RandomIntegersStayInRangeAndCoverIt) {
    std::map<std::int64_t, int> seen;
    // Both ends are included, which makes 101 values. With 5000 draws each is expected about 50
    // times, so a missing one points to a fault and not to chance.
    for (int i = 0; i < 5000; ++i) {
        const auto v = randomInteger(0, 100);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 100);
        ++seen[v];
    }
    EXPECT_EQ(seen.size(), 101u);
    EXPECT_EQ(randomInteger(7, 7), 7);
    EXPECT_THROW(randomInteger(2, 1), std::invalid_argument);
}

TEST(Crypto, RandomUuidsAreVersion4AndDistinct) {
    const auto a = randomUuid();
    const auto b = randomUuid();
    EXPECT_NE(a, b);
    ASSERT_EQ(a.size(), 36u);
    // Position 14 holds the version digit and position 19 the variant, whose two top bits are 10,
    // hence 8, 9, A or B.
    EXPECT_EQ(a[14], '4');
    EXPECT_TRUE(a[19] == '8' || a[19] == '9' || a[19] == 'A' || a[19] == 'B');
}

// Identifiers are drawn from the kernel in blocks: across several blocks, and between a parent
// and the child it forks mid-block, none repeats.
TEST(Crypto, RandomUuidsStayDistinctAcrossBlocksAndForks) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(seen.insert(randomUuid()).second);

    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child draws from the state it inherited. If it went on using the parent's block,
        // this would equal the parent's next identifier.
        const std::string drawn = randomUuid();
        const bool written = ::write(pipeEnds[1], drawn.data(), drawn.size()) ==
                             static_cast<ssize_t>(drawn.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipeEnds[1]);
    const std::string parent = randomUuid();
    std::string fromChild(36, '\0');
    // The parent has closed its own write end, so a child that dies early gives an end of file
    // here instead of a wait without end.
    ASSERT_EQ(::read(pipeEnds[0], fromChild.data(), fromChild.size()), 36);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NE(parent, fromChild);
    EXPECT_FALSE(seen.count(fromChild));
}
